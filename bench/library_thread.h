// The library runs on one worker thread of its own, one call at a time, so
// the windows keep painting and the progress dialog's Cancel can be pressed
// while a transfer runs. The GUI thread waits for each call in a local event
// loop; while it waits, no other mail command starts.
#pragma once

#include <QString>
#include <functional>
#include <type_traits>

#include "library_text.h"

// Runs `job` on the library's thread and returns when it is done. Called on
// that thread itself, it simply runs the job.
void RunOnLibraryThread(const std::function<void()>& job);
bool OnLibraryThread();
// A library call is under way (user commands wait for it).
bool LibraryThreadBusy();

template <typename Job>
auto OnLibrary(Job&& job) -> std::invoke_result_t<Job> {
  using Result = std::invoke_result_t<Job>;
  if constexpr (std::is_void_v<Result>) {
    RunOnLibraryThread(job);
  } else {
    Result result{};
    RunOnLibraryThread([&] { result = job(); });
    return result;
  }
}

// A result with the library's last message, read on the library's thread
// right after the call, before anything else can replace it.
struct LibraryResult {
  int rc = -1;
  QString message;
};

template <typename Call>
LibraryResult CallLibrary(Call&& call) {
  return OnLibrary([&] { return LibraryResult{call(), LibraryLastMessage()}; });
}
