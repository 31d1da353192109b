# The rig's standard guest: USB disks on root and hub ports of an xHCI controller
# (a disk on one of its root ports runs at super speed, on the USB 3 root hub;
# one behind the full-speed hub runs on the USB 2 root hub) and on a root port
# of an EHCI controller, a free root port to plug into, and one SATA disk behind
# AHCI with a model and serial of its own. Hub ports 1.7 and 1.8 stay free for
# the disks the hot-plug tests plug in and pull. Every disk's serial names it
# ("RIG" + its id); layout.txt tells the guest tests where QEMU put each.
#   rig_disk ID SIZE_MB       makes the image RUN/ID.img and its -drive
#   rig_usb ID BUS PORT       a usb-storage disk on BUS ("xhci.0", "ehci.0") PORT
line_layout() {
  RIG_ARGS+=(-device qemu-xhci,id=xhci,p2=4,p3=4)
  RIG_ARGS+=(-device usb-ehci,id=ehci)
  RIG_ARGS+=(-device usb-hub,id=hub1,bus=xhci.0,port=1)
  rig_disk xhub12 16;  rig_usb xhub12 xhci.0 1.2
  rig_disk xroot2 16;  rig_usb xroot2 xhci.0 2
  rig_disk eroot1 16;  rig_usb eroot1 ehci.0 1
  rig_disk xss4 16
  RIG_ARGS+=(-device usb-uas,id=uas4,bus=xhci.0,port=4)
  RIG_ARGS+=(-device scsi-hd,bus=uas4.0,scsi-id=0,lun=0,drive=xss4,serial=RIGXSS4)
  rig_layout_line "xss4 RIGXSS4 xhci3 4"
  # The disks of the guard and lock tests, on the hub.
  rig_disk sys 32;  rig_usb sys xhci.0 1.3
  rig_disk swap 32; rig_usb swap xhci.0 1.4
  rig_disk tool 32; rig_usb tool xhci.0 1.5
  rig_disk slot 64; rig_usb slot xhci.0 1.6
  rig_disk sata 64
  RIG_ARGS+=(-device ahci,id=ahci)
  RIG_ARGS+=(-device "ide-hd,id=satadisk,bus=ahci.0,drive=sata,model=QX7310 RIG SATA,serial=RIGSATA0001")
  rig_layout_line "sata RIGSATA0001 ahci 0"
  RIG_DISKS=9
}
