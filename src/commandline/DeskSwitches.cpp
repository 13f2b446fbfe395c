// The values E, R and Z take, checked before any display call: a refusal here lists and
// changes nothing.
#include "DeskSwitches.h"

#include <string_view>

#include "ChangeSwitches.h"
#include "CmdLin.h"
#include "SwitchRules.h"
#include "reports/Report.h"

DeskAsk DeskAsked;

void ReadDeskSwitches() {
  // Reset first, so a switch not given reads as not asked (-1 or 0).
  DeskAsked = {};
  if (SwitchPresent('E')) {
    // The switches are checked in the order E, R, Z; the first bad value refuses the run.
    const ValueFault fault = ReadOnOff(SwitchValueText('E'), DeskAsked.Enable);
    if (fault != ValueFault::None) RefuseSwitchValue('E', fault);
  }
  if (SwitchPresent('R')) {
    const ValueFault fault = ReadRotation(SwitchValueText('R'), DeskAsked.Rotation);
    if (fault != ValueFault::None) RefuseSwitchValue('R', fault);
  }
  if (SwitchPresent('Z')) {
    const ValueFault fault = ReadScale(SwitchValueText('Z'), DeskAsked.ScaleMilli);
    if (fault != ValueFault::None) RefuseSwitchValue('Z', fault);
  }
  // This check runs only after E, R and Z have read cleanly, so a bad value of those is reported
  // first; Enable is 0 only when /E0 is given.
  if (DeskAsked.Enable == 0) {
    for (const char letter : ModeLetters) {
      if (SwitchPresent(letter)) {
        Refuse({"Cannot use switch ", std::string_view(&letter, 1),
                " with /E0 - a device that is turned off shows no mode."});
      }
    }
  }
}
