; A CPU load for the frame benchmark (iNES 0, 32 KiB PRG, CHR RAM): the
; picture off, no NMI and no frame interrupt, and a mixed loop run from ROM
; for ever (indexed loads and stores, zero-page read-modify-write, (zp),Y,
; JSR/RTS, branches), so that nearly all of each frame is the CPU loop.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
FRAMECTR  = $4017

.segment "HEADER"
  .byte "NES", $1A, 2, 0, $00, $00, 0, 0, 0, 0, 0, 0, 0, 0

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  lda #0
  sta PPUCTRL
  sta PPUMASK
  lda #$40                ; no frame interrupt
  sta FRAMECTR
  lda #$00                ; ($20) points at $0400
  sta $20
  lda #$04
  sta $21
loop:
  ldx #0
inner:
  lda $0200,x
  clc
  adc #3
  sta $0300,x
  lda $10
  eor #$FF
  sta $10
  inc $11
  ldy $11
  lda ($20),y
  jsr sub
  inx
  bne inner
  beq loop
sub:
  asl a
  ror $12
  rts

nmi:
irq:
  rti

.segment "VECTORS"
  .word nmi, reset, irq
