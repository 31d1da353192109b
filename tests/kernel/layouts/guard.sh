# The gadget layout with one plain USB stick beside the gadget server's boards
# and bridges: a usb-storage disk of QEMU's on a root port of an xHCI controller,
# not behind any bridge of ours. The guard tests mount a file system on it and
# run whole stations beside it; it must stay mounted and untouched.
guard_layout() {
  RIG_ARGS+=(-device qemu-xhci,id=xhci,p2=1,p3=1)
  rig_disk stick 32; rig_usb stick xhci.0 1
  rig_disk sata 64
  RIG_ARGS+=(-device ahci,id=ahci)
  RIG_ARGS+=(-device "ide-hd,id=satadisk,bus=ahci.0,drive=sata,model=QX7310 RIG SATA,serial=RIGSATA0001")
  rig_layout_line "sata RIGSATA0001 ahci 0"
  RIG_DISKS=2
}
