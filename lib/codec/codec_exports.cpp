// The codec exports that need no session.
#include "codec/charset_convert.h"
#include "codec/encoded_words.h"
#include "frame/frame.h"
#include "frame/messages.h"
#include "frame/wrenmail.h"

using namespace wrenmail;

extern "C" {

int wrenmail_DecodeHeaderText(const char* text, char* buffer, int size) {
  return Guarded([&] {
    ClearLastMsg();
    if (buffer == nullptr || size < 1) return -1;
    return CopyOutUtf8(DecodeHeaderText(TextOrEmpty(text)), buffer, size);
  });
}

}  // extern "C"
