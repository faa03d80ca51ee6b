; Placeholder demo cartridge: NROM-256, 8 KiB CHR. Replaced by the real demo.
.segment "HEADER"
  .byte "NES", $1A, 2, 1, $01, $00, 0,0,0,0,0,0,0,0
.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
loop:
  jmp loop
nmi:
irq:
  rti
.segment "VECTORS"
  .word nmi, reset, irq
.segment "CHARS"
  .res 8192, 0
