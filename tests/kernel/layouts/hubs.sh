# Boards and bridges behind USB hubs: the host's redirect server (ferrodan-redir)
# serves each slot over a usbredir connection to a usb-redir device of QEMU's,
# plugged at a port of an xHCI controller with 15 root ports: slot 1 on root
# port 10, slots 2 to 5 on ports 1 to 4 of a hub on root port 11, slots 6 to 8
# on ports 1 to 3 of a hub on that hub's port 5 (hub behind hub). The ports
# follow each other in the port walk (a hub's ports come right after the hub),
# so the mapping table gives the slots entries 1 to 8, as a line PC's wiring
# does. A plain USB stick (a usb-storage disk of QEMU's, no bridge of ours) sits
# on port 4 of the second hub, and one SATA disk behind AHCI stands for the PC's
# own disk (drive number 0). The slots come on the bus when a guest test asks the server
# (tests/kernel/HubRig.h); the guest waits at boot only for the stick and the
# SATA disk. layout.txt names each slot's serial and port ("slot1 FERROSLOT01
# redir 10").
hubs_layout() {
  RIG_ARGS+=(-device qemu-xhci,id=xhci,p2=15,p3=15)
  RIG_ARGS+=(-device usb-hub,id=hub11,bus=xhci.0,port=11)
  RIG_ARGS+=(-device usb-hub,id=hub115,bus=xhci.0,port=11.5)
  local ports=(10 11.1 11.2 11.3 11.4 11.5.1 11.5.2 11.5.3) n
  for n in $(seq 1 ${#ports[@]}); do
    RIG_ARGS+=(-chardev "socket,id=redir$n,path=$run/redir/slot$n.sock")
    RIG_ARGS+=(-device "usb-redir,id=slot$n,chardev=redir$n,bus=xhci.0,port=${ports[$((n - 1))]}")
    rig_layout_line "slot$n FERROSLOT0$n redir ${ports[$((n - 1))]}"
  done
  RIG_REDIR_SLOTS=${#ports[@]}
  rig_disk stick 32; rig_usb stick xhci.0 11.5.4
  rig_disk sata 64
  RIG_ARGS+=(-device ahci,id=ahci)
  RIG_ARGS+=(-device "ide-hd,id=satadisk,bus=ahci.0,drive=sata,model=QX7310 RIG SATA,serial=RIGSATA0001")
  rig_layout_line "sata RIGSATA0001 ahci 0"
  RIG_DISKS=2
}
