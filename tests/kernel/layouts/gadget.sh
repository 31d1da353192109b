# The gadget server's guest: no USB controller of QEMU's, so the only USB buses
# are the virtual controllers the gadget server loads (dummy_hcd.N-1 is bus N,
# slot N), and one SATA disk behind AHCI standing for the PC's own disk (drive
# number 0, so that the tester boards take the numbers from 1 as on a line PC).
gadget_layout() {
  rig_disk sata 64
  RIG_ARGS+=(-device ahci,id=ahci)
  RIG_ARGS+=(-device "ide-hd,id=satadisk,bus=ahci.0,drive=sata,model=QX7310 RIG SATA,serial=RIGSATA0001")
  rig_layout_line "sata RIGSATA0001 ahci 0"
  RIG_DISKS=1
}
