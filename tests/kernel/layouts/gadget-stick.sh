# The gadget layout with a plain USB stick beside the gadget server's boards and
# bridges: an OHCI controller with 15 root ports, a hub on root port 12, a hub on
# that hub's port 3, and the stick (a usb-storage disk, no bridge of ours) on
# port 5 of the second hub. The OHCI driver is one the gadget server loads after
# dummy_hcd (gadget-modules.list), so the slots keep buses 1 to N and the
# stick's controller takes the next bus: its port comes after every slot's in
# the port walk. The guest does not wait for the stick at boot (it appears when
# the first gadget server starts).
# shellcheck source=/dev/null
. tests/kernel/layouts/gadget.sh
gadget_stick_layout() {
  gadget_layout
  RIG_ARGS+=(-device pci-ohci,id=ohci,num-ports=15)
  RIG_ARGS+=(-device usb-hub,id=stickhub1,bus=ohci.0,port=12)
  RIG_ARGS+=(-device usb-hub,id=stickhub2,bus=ohci.0,port=12.3)
  rig_disk stick 32; rig_usb stick ohci.0 12.3.5
}
