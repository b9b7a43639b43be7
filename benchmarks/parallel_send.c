/* Sends mails from several threads at once, each thread with one session of
 * its own kept open for all its mails, and prints the mails per second.
 *
 * usage: parallel_send HOST PORT THREADS MAILS ATTACHMENT TO
 * MAILS is the total, shared out among the threads. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "wrenmail.h"

struct job {
  const char* host;
  int port;
  int mails;
  const char* attachment;
  const char* to;
  int sent;
  char failure[512];
};

static void* send_share(void* argument) {
  struct job* job = argument;
  int handle = smtp_LoginMailPort(job->host, job->port, "Parallel Bench", "bench", "example.test");
  if (handle < 0) {
    smtp_LastMsg(job->failure, (int)sizeof job->failure);
    return NULL;
  }
  for (int i = 0; i < job->mails; ++i) {
    if (smtp_SendMail(handle, job->to, NULL, NULL, "parallel bench", "A mail with a file.",
                      job->attachment, 0) != 0) {
      smtp_LastMsg(job->failure, (int)sizeof job->failure);
      break;
    }
    ++job->sent;
  }
  smtp_Quit(handle);
  return NULL;
}

static double now_seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: %s HOST PORT THREADS MAILS ATTACHMENT TO\n", argv[0]);
    return 2;
  }
  const int threads = atoi(argv[3]);
  const int mails = atoi(argv[4]);
  if (threads < 1 || threads > 64 || mails < threads) {
    fprintf(stderr, "THREADS must be 1 to 64 and MAILS at least THREADS\n");
    return 2;
  }
  struct job jobs[64];
  pthread_t ids[64];
  const double start = now_seconds();
  for (int t = 0; t < threads; ++t) {
    jobs[t] = (struct job){argv[1], atoi(argv[2]), mails / threads + (t < mails % threads ? 1 : 0),
                           argv[5], argv[6], 0, ""};
    if (pthread_create(&ids[t], NULL, send_share, &jobs[t]) != 0) {
      fprintf(stderr, "cannot start thread %d\n", t);
      return 1;
    }
  }
  int sent = 0;
  int failed = 0;
  for (int t = 0; t < threads; ++t) {
    pthread_join(ids[t], NULL);
    sent += jobs[t].sent;
    if (jobs[t].failure[0] != '\0') {
      fprintf(stderr, "thread %d: %s\n", t, jobs[t].failure);
      failed = 1;
    }
  }
  const double seconds = now_seconds() - start;
  printf("threads=%d mails=%d seconds=%.3f mails_per_second=%.1f\n", threads, sent, seconds,
         sent / seconds);
  return failed;
}
