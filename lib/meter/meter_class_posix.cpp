/*
 * Registration just sets a flag that unregistering clears; with no window messages, every message
 * number is 0.
 */
#include "meter_class.h"

namespace wrenmail {
namespace {
bool g_registered = false;
}

bool RegisterMeterClass() {
  g_registered = true;
  return true;
}

void UnregisterMeterClass() { g_registered = false; }

bool MeterClassRegistered() { return g_registered; }

unsigned MeterMessageId(MeterMessage) { return 0; }

}  // namespace wrenmail
