// The drive's burn-in info record is one record: the burn-in firmware keeps it in
// the record sector of the bad-block table area and hands it out again inside its
// temperature log. The burn-in run's own figures (result, bad-block count, loop
// flags, temperatures, firmware, loops, ECC, time) come from the log; what the
// table area knows (flags, status, CE map, table CRC) from the table area's record.
#pragma once

namespace sim {

struct DriveState;

// Makes the two copies one, once for a set of logs (the first time either copy is
// read): the table area's record takes the run's figures from the log's, then the
// log's becomes a copy of it. Nothing happens while the drive has no log record,
// and the table area is left alone while its record sector holds no record.
void ShareBurnInRecord(DriveState& state);

}  // namespace sim
