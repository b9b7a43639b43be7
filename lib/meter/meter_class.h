// The meter control's registration at load, its removal at unload. On
// Windows it is the window class "wrenmailmeter" with its six registered
// messages (meter_class_win32.cpp); elsewhere the meter is drawn by the host's
// display or on a terminal, and registering only marks it available.
#pragma once

namespace wrenmail {

bool RegisterMeterClass();
void UnregisterMeterClass();
bool MeterClassRegistered();

// The six registered messages of the meter control, in registration order.
enum class MeterMessage { kSetJob, kGetJob, kSetComplete, kGetComplete, kSetHandle, kGetHandle };
// The message number of one of them (0 where there are no window messages,
// or before registration).
unsigned MeterMessageId(MeterMessage message);

}  // namespace wrenmail
