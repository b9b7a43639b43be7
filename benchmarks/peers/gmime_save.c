/* The yardstick for opening a stored message and saving its attachment
 * decoded: GMime 3 over file streams. Built by scripts/bench only.
 *   gmime_save MAILFILE OUT */
#include <gmime/gmime.h>
#include <stdio.h>

/* Set by Visit to the first leaf part that has a filename; the NULL check makes later matches
   leave it alone. */
static GMimePart* found;

static void Visit(GMimeObject* parent, GMimeObject* part, gpointer data) {
  (void)parent;
  (void)data;
  if (found == NULL && GMIME_IS_PART(part) && g_mime_part_get_filename(GMIME_PART(part)) != NULL) {
    found = GMIME_PART(part);
  }
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: gmime_save MAILFILE OUT\n");
    return 2;
  }
  /* Must run before any other GMime call. */
  g_mime_init();
  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return 1;
  GMimeStream* stream = g_mime_stream_file_new(in);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, NULL);
  if (message == NULL) return 1;
  /* Calls Visit on each part of the message in turn. */
  g_mime_message_foreach(message, Visit, NULL);
  /* A message without a named part exits with 1 and writes no output file. */
  if (found == NULL) return 1;
  FILE* out = fopen(argv[2], "wb");
  if (out == NULL) return 1;
  GMimeStream* target = g_mime_stream_file_new(out);
  GMimeDataWrapper* content = g_mime_part_get_content(found);
  /* The data wrapper writes the part's content with its transfer encoding removed, so OUT gets the
     decoded attachment. */
  if (g_mime_data_wrapper_write_to_stream(content, target) < 0) return 1;
  /* Flushes buffered output into the file before the stream is released. */
  g_mime_stream_flush(target);
  g_object_unref(target);
  g_object_unref(message);
  g_object_unref(parser);
  g_object_unref(stream);
  return 0;
}
