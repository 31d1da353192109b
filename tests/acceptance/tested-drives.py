#!/usr/bin/env python3
"""Each slot box, results line and serial record against the drive that was really
tested: the drive on the port the slot is bound to, as the saved line holds it.

  tested-drives.py <tool folder> <expected> <boxes> [hub]

<expected>: lines "<line slot> <verdict> <code>" of the line runner on the same line
(its slots are the line's ports); "absent" for a drive that was off the bus at Start:
its slot passes nothing, holds no serial record and a results line it has says Fail. <boxes>: lines "<slot> <box text>" of the window.
A slot's port is the PortNode of its row in AutoMapping.ini; with "hub" (mapping by
hub) it is the hub's port of the slot's number, which that row must name when it
names one. The line's slot n hangs on hub port n ("11" and n as two hexadecimal
digits). Prints one line per fault and
exits 1 when there is one.
"""
import glob
import os
import re
import struct
import sys


def saved_serials(path):
    """{line slot: the serial its drive carries} of the saved line (sim-line.state):
    the serial field of the drive's information page 0 (an ATA text, its bytes
    swapped in pairs, at byte 18), which MP writes."""
    data = open(path, "rb").read()
    if data[:8] != b"FERROSIM":
        raise SystemExit("%s is no saved line" % path)

    def fields(blob):
        at = 0
        while at + 6 <= len(blob):
            tag, length = struct.unpack_from("<HI", blob, at)
            yield tag, blob[at + 6:at + 6 + length]
            at += 6 + length

    blobs, slots = [], []
    for tag, value in fields(data[20:]):
        if tag == 0x0004:
            blobs.append(value)
        elif tag == 0x0010:
            slots.append(value)
    serials = {}
    for value in slots:
        number, page = None, None
        for slot_tag, slot_value in fields(value):
            if slot_tag == 0x0101:
                number = struct.unpack("<I", slot_value[:4])[0]
            elif slot_tag == 0x0110:
                for drive_tag, drive_value in fields(slot_value):
                    if drive_tag == 0x0210 and drive_value[0] == 0:
                        page = blobs[struct.unpack_from("<I", drive_value, 1)[0]]
        if number is None or page is None:
            continue
        text = bytearray(page[18:38])
        text[0::2], text[1::2] = page[19:38:2], page[18:38:2]
        serials[number] = bytes(text).decode("latin-1").strip("\0 ")
    return serials


def port_nodes(path):
    """{slot: port code} from AutoMapping.ini."""
    nodes, row = {}, None
    for line in open(path, encoding="latin-1"):
        line = line.strip()
        section = re.match(r"^\[Port(\d+)\]$", line)
        if section:
            row = int(section.group(1))
        elif row is not None and line.lower().startswith("portnode="):
            value = line.split("=", 1)[1].strip()
            if value:
                nodes[row + 1] = value
    return nodes


def results_lines(folder):
    """{slot: (serial, verdict, code)} of the results file's lines."""
    lines = {}
    for path in glob.glob(os.path.join(folder, "*", "*", "WO_*.txt")):
        for line in open(path, encoding="latin-1"):
            entry = re.match(r"^\[[^\]]*,(\d+)\]=(.*)$", line.strip())
            if not entry:
                continue
            parts = entry.group(2).split(",")
            code = parts[10] if len(parts) > 10 else ""
            lines[int(entry.group(1))] = (parts[5], parts[9], code)
    return lines


def serial_records(folder):
    """{slot: serial} of the passes the serial-number records hold."""
    records, slot = {}, None
    for path in glob.glob(os.path.join(folder, "*", "*", "SATA_RecordSN.ini")):
        for line in open(path, encoding="latin-1"):
            line = line.strip()
            if line.startswith("[") and line.endswith("]") and "=" not in line:
                section = re.match(r"^\[Tester-(\d+) PASS\]$", line)
                slot = int(section.group(1)) if section else None
            elif slot is not None and "=" in line:
                value = line.split("=", 1)[1].strip()
                if value.strip("x"):  # not the section's placeholder line
                    records[slot] = value
    return records


def main():
    folder, expected_file, boxes_file = sys.argv[1:4]
    by_hub = sys.argv[4:5] == ["hub"]
    expected = {}
    for line in open(expected_file):
        parts = line.split()
        if parts:
            expected[int(parts[0])] = (parts[1], parts[2] if len(parts) > 2 else "")
    boxes = {}
    for line in open(boxes_file):
        slot, _, text = line.rstrip("\n").partition(" ")
        boxes[int(slot)] = text
    serials = saved_serials(os.path.join(folder, "sim-line.state"))
    nodes = port_nodes(os.path.join(folder, "drive_c", "MP_SSD_NODE", "AutoMapping.ini"))
    results = results_lines(folder)
    records = serial_records(folder)
    faults = []
    tested = set()
    for slot, box in sorted(boxes.items()):
        node = nodes.get(slot, "")
        if by_hub:
            if node and node.upper() != "11%02X" % slot:
                faults.append("slot %d is mapped to port %s, not to the hub's port %d" % (slot, node, slot))
            node = "11%02X" % slot
        drive = int(node[2:], 16) if re.match(r"^11[0-9A-Fa-f]{2}$", node) else None
        if drive is None:
            if box.startswith("Pass"):
                faults.append("slot %d is bound to no port of the line, its box shows \"%s\"" % (slot, box))
            if slot in results:
                faults.append("slot %d is bound to no port, the results file has its line %s" % (slot, results[slot]))
            continue
        verdict, code = expected.get(drive, ("none", ""))
        what = "slot %d (port %s, drive %d, which the runner %s%s)" % (slot, node, drive, verdict,
                                                                     " " + code if code else "")
        if verdict == "pass" and not box.startswith("Pass"):
            faults.append("%s: the box shows \"%s\"" % (what, box))
        # A box shows a failure's code as the error list numbers it ("4*0x319").
        if verdict == "fail" and not box.startswith("%d*" % slot):
            faults.append("%s: the box shows \"%s\"" % (what, box))
        if verdict not in ("pass", "fail") and box.startswith("Pass"):
            faults.append("%s: the box shows \"%s\"" % (what, box))
        if verdict == "absent" and slot in records:
            faults.append("%s: a serial record names %s" % (what, records[slot]))
        if slot not in results:
            if verdict in ("pass", "fail"):
                faults.append("%s: no line in the results file" % what)
            continue
        serial, line_verdict, line_code = results[slot]
        if verdict == "absent":
            if line_verdict.lower() != "fail":
                faults.append("%s: the results line says %s %s" % (what, line_verdict, line_code))
            continue
        if line_verdict.lower() != verdict or (verdict == "fail" and line_code != code):
            faults.append("%s: the results line says %s %s" % (what, line_verdict, line_code))
        if verdict == "pass":
            tested.add(drive)
            if serials.get(drive) != serial:
                faults.append("%s: the results line names %s, the drive on the port holds %s" %
                              (what, serial, serials.get(drive)))
            if records.get(slot) != serial:
                faults.append("%s: the serial record names %s, the results line %s" % (what, records.get(slot), serial))
    for drive, (verdict, _) in sorted(expected.items()):
        if verdict == "pass" and drive not in tested and (by_hub or drive in nodes_values(nodes)):
            faults.append("drive %d on port 11%02X passed no slot of the window" % (drive, drive))
    for fault in faults:
        print("  " + fault)
    return 1 if faults else 0


def nodes_values(nodes):
    return {int(node[2:], 16) for node in nodes.values() if re.match(r"^11[0-9A-Fa-f]{2}$", node)}


if __name__ == "__main__":
    sys.exit(main())
