#include "display_bridge.h"

#include <QApplication>

#include "library_text.h"
#include "progress_dialog.h"
#include "prompts.h"

namespace {

ProgressDialog& DialogOf(void* context) { return *static_cast<ProgressDialog*>(context); }

void MeterBegin(void* context, const char* title, const char* totalText, const char* elapsedText,
                const char* remainingText, int job) {
  DialogOf(context).begin(FromLibraryText(title), FromLibraryText(totalText),
                          FromLibraryText(elapsedText), FromLibraryText(remainingText), job);
}

void MeterUpdate(void* context, const char* bytesText, const char* elapsedText,
                 const char* remainingText, int complete) {
  DialogOf(context).update(FromLibraryText(bytesText), FromLibraryText(elapsedText),
                           FromLibraryText(remainingText), complete);
}

void MeterHide(void* context) { DialogOf(context).finish(); }

int AskYesNo(void*, const char* caption, const char* text) {
  return ActivePrompts().askYesNo(QApplication::activeWindow(), FromLibraryText(caption),
                                  FromLibraryText(text))
             ? 1
             : 0;
}

}  // namespace

DisplayBridge::DisplayBridge(ProgressDialog& dialog) {
  m_display.context = &dialog;
  m_display.meter_begin = MeterBegin;
  m_display.meter_update = MeterUpdate;
  m_display.meter_hide = MeterHide;
  m_display.ask_yes_no = AskYesNo;
  wrenmail_SetDisplay(&m_display);
}

DisplayBridge::~DisplayBridge() { wrenmail_SetDisplay(nullptr); }
