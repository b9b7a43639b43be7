// The meter control's registration. On this platform the meter is drawn by
// whatever display the host program installs, so registering only marks the
// meter as available.
#pragma once

namespace wrenmail {

bool RegisterMeterClass();
void UnregisterMeterClass();
bool MeterClassRegistered();

}  // namespace wrenmail
