; Benchmark cartridge for the boards: 32 KiB PRG, 8 KiB CHR, the mapper
; number given at assembly (-D MAPPER=n). The code sits in the last 8 KiB,
; which every board of the benchmark maps at $E000 after power-on. It shows
; the background and, on the Namco 163, fills the sound RAM with a wave and
; eight channel records at full volume and changes one channel's frequency
; every frame, so all eight channels play the whole frame. On other boards
; the sound writes land on registers that ignore them or on ROM.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
N163_DATA = $4800
N163_PORT = $F800

.segment "HEADER"
  .byte "NES", $1A, 2, 1, <((MAPPER & $0F) << 4) | 1, <(MAPPER & $F0)
  .res 8, 0

.segment "ZEROPAGE"
frame: .res 1

.segment "CODE"
reset:
  sei
  cld
  ldx #$FF
  txs
  inx
  stx PPUCTRL
  stx PPUMASK
  bit PPUSTATUS
: bit PPUSTATUS
  bpl :-
: bit PPUSTATUS
  bpl :-
  lda #$80               ; internal address 0, auto-increment
  sta N163_PORT
  ldx #0
: lda wave,x
  sta N163_DATA
  inx
  cpx #128
  bne :-
  lda #$80
  sta PPUCTRL
  lda #$0A               ; background on, left column included
  sta PPUMASK
  cli
loop:
  jmp loop

nmi:
  pha
  inc frame
  lda #$78               ; the first channel's frequency, no increment
  sta N163_PORT
  lda frame
  sta N163_DATA
  pla
irq:
  rti

; 64 bytes of wave (a ramp), then the eight records of $40-$7F: frequency
; low, phase, frequency mid, phase, length 32 with frequency bits 16-17,
; phase, wave address 0, volume 15 ($7F also: eight channels).
wave:
  .repeat 64, i
    .byte <((i & 15) * $11)
  .endrepeat
  .repeat 8, c
    .byte <(c * 37 + 11), 0, 8 + c, 0, $E0, 0, 0, $0F | ((c = 7) * $70)
  .endrepeat

.segment "VECTORS"
  .word nmi, reset, irq
