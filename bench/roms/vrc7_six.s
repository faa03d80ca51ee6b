; A VRC7 load for the frame benchmark (iNES 85, 32 KiB PRG, CHR RAM):
; six FM channels keyed with sustained instruments for the whole run, the
; picture on (an empty background) and an NMI every frame.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
VRC7_PRG0 = $8000
VRC7_PRG1 = $8010
VRC7_PRG2 = $9000
VRC7_ADDR = $9010
VRC7_DATA = $9030
VRC7_CTRL = $E000

.segment "HEADER"
  .byte "NES", $1A, 2, 0, $50, $50, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta PPUCTRL
  sta PPUMASK
  bit PPUSTATUS
wait1:
  bit PPUSTATUS
  bpl wait1
wait2:
  bit PPUSTATUS
  bpl wait2
  lda #0
  sta VRC7_PRG0
  lda #1
  sta VRC7_PRG1
  lda #2
  sta VRC7_PRG2
  lda #$80                ; work RAM on, vertical mirroring, sound running
  sta VRC7_CTRL
  ldx #0
write:                    ; (register, value) pairs until register $FF
  lda notes,x
  cmp #$FF
  beq done
  sta VRC7_ADDR
  jsr delay
  lda notes+1,x
  sta VRC7_DATA
  jsr delay
  inx
  inx
  bne write
done:
  lda #$80                ; NMI on
  sta PPUCTRL
  lda #$0A                ; background on
  sta PPUMASK
forever:
  jmp forever

delay:                    ; well over the 42 cycles the chip needs after a write
  ldy #10
delay_loop:
  dey
  bne delay_loop
  rts

nmi:
irq:
  rti

; Instrument and volume, F-number low, key on with block and F-number bit 8:
; a chord on flute, clarinet, trumpet, organ, buzzy bell and synth bass,
; all of them sustained tones.
notes:
  .byte $30, $40, $10, $AC, $20, $1A
  .byte $31, $50, $11, $22, $21, $1B
  .byte $32, $70, $12, $6C, $22, $1B
  .byte $33, $80, $13, $AC, $23, $1C
  .byte $34, $10, $14, $22, $24, $1D
  .byte $35, $E0, $15, $AC, $25, $16
  .byte $FF

.segment "VECTORS"
  .word nmi, reset, irq
