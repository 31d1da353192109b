// Which tester board each drive number of the last tester discovery stands for.
// Drive numbers ("\\.\PhysicalDriveN") count the disks present at the moment, so
// they shift when a board drops off the bus or a USB stick or card reader comes;
// the board's identity (where it sits, what product it answered) does not.
// Discovery records the identity of every board it gives a slot; a command object
// in tester mode takes the record of its drive number when it is made, and each
// open goes to the disk that has that identity then, or fails when none has.
// A drive number without a record (a transport that cannot tell identities, such
// as the scripted mock) is opened by its number.
#pragma once

#include <optional>

#include "platform/Transport.h"

// Replaces every record (discovery begins).
void ClearTesterBindings();
void BindTesterDrive(int driveNumber, const plat::DiskIdentity& identity);
std::optional<plat::DiskIdentity> TesterBindingOf(int driveNumber);
