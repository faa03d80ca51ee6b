; The Zorven demo cartridge (NROM-256: 32 KiB PRG, 8 KiB CHR, vertical
; mirroring).
;
; Top of the screen: the ZORVEN logo and two lines of text, fixed. Below a
; rule line, a starfield over green hills scrolls sideways; the split is
; made with a sprite 0 hit on the rule line. A ship follows the pad,
; six balls bounce around, and a short tune plays on the pulse and
; triangle channels.
;
; Pad: the cross moves the ship, A changes its colours (with a blip on the
; second pulse channel), B changes the scroll speed (shown on screen),
; Select turns the music off and on, Start reverses the scroll.

.include "tiles.inc"

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
OAMDMA    = $4014
SNDCHN    = $4015
JOY1      = $4016
FRAMECTR  = $4017

CTRL_BASE = $88          ; NMI on, sprites from $1000, background from $0000
MASK_SHOW = $1E          ; background and sprites, left column included

BTN_A      = $80
BTN_B      = $40
BTN_SELECT = $20
BTN_START  = $10
BTN_UP     = $08
BTN_DOWN   = $04
BTN_LEFT   = $02
BTN_RIGHT  = $01

BALLS     = 6
SHIP_MINX = 0
SHIP_MAXX = 240
SHIP_MINY = 96
SHIP_MAXY = 206
BALL_MINX = 0
BALL_MAXX = 248
BALL_MINY = 96
BALL_MAXY = 214
SPLIT_Y   = 79           ; OAM Y of sprite 0: rows 83-84 hit the rule line
LOGO_ROW  = 1
TITLE_ROW = 7
HELP_ROW  = 9
SPEED_COL = 28           ; column of the speed digit on the help row

.segment "HEADER"
  .byte "NES", $1A
  .byte 2                ; 2 x 16 KiB PRG
  .byte 1                ; 1 x 8 KiB CHR
  .byte $01              ; mapper 0, vertical mirroring
  .byte $00
  .res 8, 0

.segment "ZEROPAGE"
frame_count:  .res 1
buttons:      .res 1
prev_buttons: .res 1
pressed:      .res 1
ship_x:       .res 1
ship_y:       .res 1
ship_colours: .res 1     ; 0-3, index into ship_palettes
scroll_lo:    .res 1     ; horizontal scroll, 0-511
scroll_hi:    .res 1
speed:        .res 1     ; pixels per frame, 0-3
reverse:      .res 1     ; 0 scroll left, 1 scroll right
speed_dirty:  .res 1
music_on:     .res 1
music_timer:  .res 1
music_pos:    .res 1
melody_vol:   .res 1
lfsr_lo:      .res 1
lfsr_hi:      .res 1
tmp:          .res 1
tmp2:         .res 1
row:          .res 1
col:          .res 1
ptr:          .res 2

.segment "OAM"
oam: .res 256

.segment "BSS"
ball_x:  .res BALLS
ball_y:  .res BALLS
ball_dx: .res BALLS
ball_dy: .res BALLS

.segment "CODE"

; ---------------------------------------------------------------------------
; Power and reset
reset:
  sei
  cld
  ldx #$40
  stx FRAMECTR           ; no frame IRQ
  ldx #$FF
  txs
  inx
  stx PPUCTRL
  stx PPUMASK
  stx $4010              ; no DMC IRQ
  stx SNDCHN
  bit PPUSTATUS
@vbl1:
  bit PPUSTATUS
  bpl @vbl1

  ; Clear RAM; hide every sprite.
  lda #0
  tax
@clear:
  sta $00, x
  sta $0100, x
  sta $0300, x
  sta $0400, x
  sta $0500, x
  sta $0600, x
  sta $0700, x
  inx
  bne @clear
  lda #$FF
@hide:
  sta oam, x
  inx
  bne @hide

@vbl2:
  bit PPUSTATUS
  bpl @vbl2

  jsr load_palettes
  jsr draw_screen
  jsr init_objects
  jsr sound_init

  ; Start with rendering on at the next VBlank, with the sprites in place
  ; (sprite memory holds anything at power).
  jsr build_oam
  bit PPUSTATUS
@vbl3:
  bit PPUSTATUS
  bpl @vbl3
  lda #0
  sta OAMADDR
  lda #>oam
  sta OAMDMA
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_BASE
  sta PPUCTRL
  lda #MASK_SHOW
  sta PPUMASK

; ---------------------------------------------------------------------------
; Main loop: one pass per frame, after the NMI has put the sprites and the
; top part's scroll in place.
main_loop:
  jsr wait_frame
  jsr split_scroll
  jsr read_pad
  jsr handle_buttons
  jsr move_ship
  jsr move_balls
  jsr advance_scroll
  jsr build_oam
  jmp main_loop

wait_frame:
  lda frame_count
@wait:
  cmp frame_count
  beq @wait
  rts

; Waits for sprite 0 to hit the rule line, then sets the playfield's
; scroll. Gives up when the next frame starts without a hit, so the demo
; keeps running on a console that never reports one.
split_scroll:
  lda frame_count
  sta tmp
@wait_clear:
  lda frame_count
  cmp tmp
  bne @done
  bit PPUSTATUS
  bvs @wait_clear
@wait_hit:
  lda frame_count
  cmp tmp
  bne @done
  bit PPUSTATUS
  bvc @wait_hit
  lda scroll_lo
  sta PPUSCROLL
  lda #0
  sta PPUSCROLL
  lda scroll_hi
  and #1
  ora #CTRL_BASE
  sta PPUCTRL
@done:
  rts

; ---------------------------------------------------------------------------
; Input
read_pad:
  lda buttons
  sta prev_buttons
  lda #1
  sta JOY1
  sta buttons            ; bit 0 set: the loop ends when it reaches carry
  lsr a
  sta JOY1
@bit:
  lda JOY1
  lsr a                  ; bit 0 into carry
  rol buttons
  bcc @bit
  lda prev_buttons
  eor #$FF
  and buttons
  sta pressed
  rts

handle_buttons:
  lda pressed
  and #BTN_A
  beq @no_a
  lda ship_colours
  clc
  adc #1
  and #3
  sta ship_colours
  jsr sound_blip
@no_a:
  lda pressed
  and #BTN_B
  beq @no_b
  lda speed
  clc
  adc #1
  and #3
  sta speed
  lda #1
  sta speed_dirty
@no_b:
  lda pressed
  and #BTN_SELECT
  beq @no_select
  jsr sound_toggle
@no_select:
  lda pressed
  and #BTN_START
  beq @no_start
  lda reverse
  eor #1
  sta reverse
@no_start:
  rts

move_ship:
  lda buttons
  and #BTN_LEFT
  beq @not_left
  lda ship_x
  cmp #SHIP_MINX + 2
  bcc @not_left
  sbc #2
  sta ship_x
@not_left:
  lda buttons
  and #BTN_RIGHT
  beq @not_right
  lda ship_x
  cmp #SHIP_MAXX - 1
  bcs @not_right
  adc #2
  sta ship_x
@not_right:
  lda buttons
  and #BTN_UP
  beq @not_up
  lda ship_y
  cmp #SHIP_MINY + 2
  bcc @not_up
  sbc #2
  sta ship_y
@not_up:
  lda buttons
  and #BTN_DOWN
  beq @not_down
  lda ship_y
  cmp #SHIP_MAXY - 1
  bcs @not_down
  adc #2
  sta ship_y
@not_down:
  rts

; ---------------------------------------------------------------------------
; Objects
init_objects:
  lda #40
  sta ship_x
  lda #150
  sta ship_y
  lda #1
  sta speed
  sta music_on
  ldx #BALLS - 1
@ball:
  lda ball_start_x, x
  sta ball_x, x
  lda ball_start_y, x
  sta ball_y, x
  lda ball_start_dx, x
  sta ball_dx, x
  lda ball_start_dy, x
  sta ball_dy, x
  dex
  bpl @ball
  rts

; Each ball moves by its speed and bounces off the playfield's edges.
move_balls:
  ldx #BALLS - 1
@ball:
  lda ball_x, x
  clc
  adc ball_dx, x
  sta ball_x, x
  ldy ball_dx, x
  bmi @going_left
  cmp #BALL_MAXX
  bcc @x_done
  lda #BALL_MAXX
  bne @bounce_x
@going_left:
  cmp #BALL_MAXX + 4     ; wrapped below zero
  bcc @x_done
  lda #BALL_MINX
@bounce_x:
  sta ball_x, x
  lda #0
  sec
  sbc ball_dx, x
  sta ball_dx, x
@x_done:
  lda ball_y, x
  clc
  adc ball_dy, x
  sta ball_y, x
  ldy ball_dy, x
  bmi @going_up
  cmp #BALL_MAXY
  bcc @y_done
  lda #BALL_MAXY
  bne @bounce_y
@going_up:
  cmp #BALL_MINY
  bcs @y_done
  lda #BALL_MINY
@bounce_y:
  sta ball_y, x
  lda #0
  sec
  sbc ball_dy, x
  sta ball_dy, x
@y_done:
  dex
  bpl @ball
  rts

advance_scroll:
  lda reverse
  bne @right
  lda scroll_lo
  clc
  adc speed
  sta scroll_lo
  lda scroll_hi
  adc #0
  and #1
  sta scroll_hi
  rts
@right:
  lda scroll_lo
  sec
  sbc speed
  sta scroll_lo
  lda scroll_hi
  sbc #0
  and #1
  sta scroll_hi
  rts

; Fills the sprite page: sprite 0 the split marker, 1-4 the ship, then the
; balls; the rest stay hidden.
build_oam:
  lda #SPLIT_Y
  sta oam + 0
  lda #S_SPLIT
  sta oam + 1
  lda #$20               ; behind the background
  sta oam + 2
  lda #128
  sta oam + 3

  ldx #4
  ldy #0
@ship:
  lda ship_y
  clc
  adc ship_dy, y
  sta oam + 0, x
  lda ship_tiles, y
  sta oam + 1, x
  lda #0
  sta oam + 2, x
  lda ship_x
  clc
  adc ship_dx, y
  sta oam + 3, x
  inx
  inx
  inx
  inx
  iny
  cpy #4
  bne @ship

  ldy #0
@ball:
  lda ball_y, y
  sta oam + 0, x
  lda #S_BALL
  sta oam + 1, x
  lda ball_palette, y
  sta oam + 2, x
  lda ball_x, y
  sta oam + 3, x
  inx
  inx
  inx
  inx
  iny
  cpy #BALLS
  bne @ball
  rts

; ---------------------------------------------------------------------------
; Screen set-up (rendering off)
load_palettes:
  lda #$3F
  sta PPUADDR
  lda #$00
  sta PPUADDR
  ldx #0
@copy:
  lda palettes, x
  sta PPUDATA
  inx
  cpx #32
  bne @copy
  rts

draw_screen:
  ; Both name tables: blank top, the rule line, stars, hills.
  lda #$20
  jsr draw_name_table
  lda #$24
  jsr draw_name_table
  jsr draw_logo
  ; Text rows of the fixed top part.
  lda #<text_title
  ldx #>text_title
  ldy #TITLE_ROW
  jsr draw_text_row
  lda #<text_help
  ldx #>text_help
  ldy #HELP_ROW
  jsr draw_text_row
  rts

; Draws the name table whose address high byte is in A (and its
; attributes). The left table holds hill columns 0-31, the right 32-63.
draw_name_table:
  sta tmp2
  sta PPUADDR
  lda #0
  sta PPUADDR
  lda #$C5
  sta lfsr_lo
  lda #$3A
  sta lfsr_hi
  lda tmp2
  and #$04
  asl a
  asl a
  asl a                  ; $20 for the right table: hill column offset
  sta ptr
  lda #0
  sta row
@row:
  lda #0
  sta col
@tile:
  jsr playfield_tile
  sta PPUDATA
  inc col
  lda col
  cmp #32
  bne @tile
  inc row
  lda row
  cmp #30
  bne @row
  ; Attributes: rows 0-11 palette 0, 12-19 the sky (1), 20-29 hills (2).
  ldx #0
@attr:
  lda attributes, x
  sta PPUDATA
  inx
  cpx #64
  bne @attr
  rts

; Returns in A the tile for (row, col) of the playfield; ptr holds the
; column offset of this name table.
playfield_tile:
  lda row
  cmp #10
  bcc @blank
  bne @not_rule
  lda #T_RULE
  rts
@not_rule:
  lda col
  clc
  adc ptr
  tax
  lda #29
  sec
  sbc hill_heights, x    ; first row of the hill in this column
  cmp row
  beq @grass
  bcc @ground
  ; Sky: a few stars in rows 12-19.
  lda row
  cmp #12
  bcc @blank
  cmp #20
  bcs @blank
  jsr random
  cmp #20
  bcc @small_star
  cmp #28
  bcc @big_star
@blank:
  lda #T_BLANK
  rts
@small_star:
  lda #T_STAR
  rts
@big_star:
  lda #T_BIGSTAR
  rts
@grass:
  lda #T_GRASS
  rts
@ground:
  lda #T_GROUND
  rts

; 16-bit Galois shift register, stepped eight times so that successive
; results are not shifted copies of each other; returns the low byte in A.
random:
  ldy #8
@step:
  lsr lfsr_hi
  ror lfsr_lo
  bcc @next
  lda lfsr_hi
  eor #$B4
  sta lfsr_hi
@next:
  dey
  bne @step
  lda lfsr_lo
  rts

; The logo: six letters of 4 x 5 blocks from row 1, column 2.
draw_logo:
  lda #0
  sta row
@row:
  lda row
  clc
  adc #LOGO_ROW          ; screen row
  asl a
  asl a
  asl a
  asl a
  asl a                  ; low byte of row * 32 (rows 1-5 < 8)
  ora #2                 ; column 2
  tax
  lda #$20
  sta PPUADDR
  stx PPUADDR
  ldx #0                 ; letter
@letter:
  stx tmp
  txa
  asl a
  asl a
  clc
  adc tmp                ; letter * 5
  adc row
  tay
  lda logo_letters, y
  ldy #4
@block:
  asl a
  pha
  lda #T_BLOCK
  bcs @set
  lda #T_BLANK
@set:
  sta PPUDATA
  pla
  dey
  bne @block
  lda #T_BLANK
  sta PPUDATA            ; gap between letters
  inx
  cpx #6
  bne @letter
  inc row
  lda row
  cmp #5
  bne @row
  rts

; Draws the zero-terminated text at (X:A) on row Y of the left name table,
; centred.
draw_text_row:
  sta ptr
  stx ptr + 1
  ; length
  sty row
  ldy #0
@len:
  lda (ptr), y
  beq @got_len
  iny
  bne @len
@got_len:
  sty tmp
  lda #32
  sec
  sbc tmp
  lsr a                  ; starting column
  sta col
  ; address = $2000 + row * 32 + col
  lda row
  lsr a
  lsr a
  lsr a
  ora #$20
  sta PPUADDR
  lda row
  asl a
  asl a
  asl a
  asl a
  asl a
  ora col
  sta PPUADDR
  ldy #0
@char:
  lda (ptr), y
  beq @done
  sta PPUDATA
  iny
  bne @char
@done:
  rts

; ---------------------------------------------------------------------------
; NMI: sprites, palette animation, the speed digit, the top part's scroll,
; and the music.
nmi:
  pha
  txa
  pha
  tya
  pha
  lda #0
  sta OAMADDR
  lda #>oam
  sta OAMDMA

  bit PPUSTATUS
  ; Logo colour (background palette 0, colour 2).
  lda #$3F
  sta PPUADDR
  lda #$02
  sta PPUADDR
  lda frame_count
  lsr a
  lsr a
  lsr a
  and #7
  tax
  lda logo_cycle, x
  sta PPUDATA
  ; Twinkling stars (background palette 1, colour 3).
  lda #$3F
  sta PPUADDR
  lda #$07
  sta PPUADDR
  lda frame_count
  lsr a
  lsr a
  lsr a
  lsr a
  and #7
  tax
  lda star_cycle, x
  sta PPUDATA
  ; Ship colours (sprite palette 0, colours 1-3).
  lda #$3F
  sta PPUADDR
  lda #$11
  sta PPUADDR
  lda ship_colours
  asl a
  asl a
  tax
  lda ship_palettes, x
  sta PPUDATA
  lda ship_palettes + 1, x
  sta PPUDATA
  lda ship_palettes + 2, x
  sta PPUDATA
  ; The speed digit.
  lda speed_dirty
  beq @no_digit
  lda #>($2000 + HELP_ROW * 32 + SPEED_COL)
  sta PPUADDR
  lda #<($2000 + HELP_ROW * 32 + SPEED_COL)
  sta PPUADDR
  lda speed
  ora #'0'
  sta PPUDATA
  lda #0
  sta speed_dirty
@no_digit:
  lda #0
  sta PPUSCROLL
  sta PPUSCROLL
  lda #CTRL_BASE
  sta PPUCTRL
  lda #MASK_SHOW
  sta PPUMASK

  jsr music_step
  inc frame_count

  pla
  tay
  pla
  tax
  pla
irq:
  rti

; ---------------------------------------------------------------------------
; Sound: the tune on pulse 1 (melody) and the triangle (bass); pulse 2 for
; the blip of the A button.
sound_init:
  lda #$07               ; pulse 1, pulse 2, triangle
  sta SNDCHN
  lda #$30               ; silent until the first note
  sta $4000
  sta $4004
  lda #$08               ; sweep off (negate set so high notes never mute)
  sta $4001
  sta $4005
  lda #$80               ; triangle silent
  sta $4008
  lda #1
  sta music_timer
  rts

sound_toggle:
  lda music_on
  eor #1
  sta music_on
  bne @on
  lda #$30
  sta $4000
  lda #$80
  sta $4008
  lda #$FF               ; reload the linear counter: silence now
  sta $400B
  rts
@on:
  lda #1
  sta music_timer
  lda #0
  sta music_pos
  rts

sound_blip:
  lda #$84               ; 50% duty, decaying envelope
  sta $4004
  lda #$BB               ; sweep up
  sta $4005
  lda #200
  sta $4006
  lda #$20               ; length 40, period high 0
  sta $4007
  rts

; One frame of music: a new eighth note every 8 frames, a bass note every
; four eighths, the melody fading in between.
music_step:
  lda music_on
  beq @done
  dec music_timer
  bne @fade
  lda #8
  sta music_timer
  ldx music_pos
  ldy melody, x
  lda pulse_lo, y
  sta $4002
  lda pulse_hi, y
  sta $4003
  lda #12
  sta melody_vol
  txa
  and #3
  bne @no_bass
  txa
  lsr a
  lsr a
  tax
  ldy bass, x
  lda #$FF               ; linear counter on, continuous
  sta $4008
  lda triangle_lo, y
  sta $400A
  lda triangle_hi, y
  sta $400B
@no_bass:
  inc music_pos
  lda music_pos
  and #31
  sta music_pos
@fade:
  lda melody_vol
  beq @done
  ora #$70               ; 25% duty, constant volume
  sta $4000
  lda music_timer
  and #1
  bne @done
  lda melody_vol
  cmp #4
  beq @done
  dec melody_vol
@done:
  rts

.segment "RODATA"

palettes:
  ; Background: 0 logo and text, 1 sky, 2 hills, 3 spare.
  .byte $0F, $00, $27, $30
  .byte $0F, $00, $10, $30
  .byte $0F, $0A, $1A, $2A
  .byte $0F, $06, $16, $26
  ; Sprites: 0 ship (rewritten every frame), 1-3 balls.
  .byte $0F, $27, $11, $30
  .byte $0F, $01, $21, $31
  .byte $0F, $08, $28, $38
  .byte $0F, $05, $25, $35

attributes:
  .res 24, $00           ; rows 0-11
  .res 16, $55           ; rows 12-19
  .res 24, $AA           ; rows 20-29

logo_cycle:
  .byte $27, $28, $38, $28, $27, $17, $16, $17
star_cycle:
  .byte $30, $30, $20, $10, $00, $10, $20, $30
ship_palettes:
  ; flame, hull, outline (and a pad byte)
  .byte $27, $11, $30, 0
  .byte $28, $16, $30, 0
  .byte $21, $1A, $30, 0
  .byte $26, $14, $30, 0

ship_tiles: .byte S_SHIP, S_SHIP + 1, S_SHIP + 2, S_SHIP + 3
ship_dx:    .byte 0, 8, 0, 8
ship_dy:    .byte 0, 0, 8, 8

ball_start_x:  .byte  20,  60, 110, 150, 200, 230
ball_start_y:  .byte 100, 180, 130, 200, 110, 160
ball_start_dx: .byte   1, <-2,   2, <-1,   1, <-2
ball_start_dy: .byte   1,   1, <-2, <-1,   2,   1
ball_palette:  .byte   1,   2,   3,   1,   2,   3

; Rows of the logo letters, high four bits, one byte per row.
logo_letters:
  .byte %11110000, %00100000, %01000000, %10000000, %11110000   ; Z
  .byte %01100000, %10010000, %10010000, %10010000, %01100000   ; O
  .byte %11100000, %10010000, %11100000, %10100000, %10010000   ; R
  .byte %10010000, %10010000, %10010000, %01100000, %01100000   ; V
  .byte %11110000, %10000000, %11100000, %10000000, %11110000   ; E
  .byte %10010000, %11010000, %10110000, %10010000, %10010000   ; N

; Height of the hills, 64 columns across both name tables.
hill_heights:
  .byte 2, 2, 3, 3, 4, 4, 5, 5, 5, 4, 4, 3, 3, 2, 2, 2
  .byte 3, 4, 5, 6, 6, 6, 5, 4, 3, 3, 2, 2, 1, 1, 1, 2
  .byte 2, 3, 3, 4, 4, 4, 3, 3, 2, 2, 3, 4, 5, 5, 6, 6
  .byte 5, 5, 4, 3, 2, 2, 1, 1, 2, 2, 3, 3, 3, 2, 2, 2

text_title: .byte "ZORVEN EMULATOR DEMO", 0
text_help:  .byte "PAD:MOVE A:COLOUR B:SPEED 1", 0

; Note periods. Pulse: CPU clock / (16 f) - 1; triangle: / (32 f) - 1.
; Frequencies in hundredths of a hertz.
.define PULSE(f) (178977300 / (16 * (f)) - 1)
.define TRIANGLE(f) (178977300 / (32 * (f)) - 1)
N_D4 = 0
N_E4 = 1
N_F4 = 2
N_G4 = 3
N_A4 = 4
N_B4 = 5
N_C5 = 6
N_D5 = 7
N_E5 = 8
N_F5 = 9
P_D4 = PULSE(29366)
P_E4 = PULSE(32963)
P_F4 = PULSE(34923)
P_G4 = PULSE(39200)
P_A4 = PULSE(44000)
P_B4 = PULSE(49388)
P_C5 = PULSE(52325)
P_D5 = PULSE(58733)
P_E5 = PULSE(65926)
P_F5 = PULSE(69846)
pulse_lo: .lobytes P_D4, P_E4, P_F4, P_G4, P_A4, P_B4, P_C5, P_D5, P_E5, P_F5
pulse_hi: .hibytes P_D4, P_E4, P_F4, P_G4, P_A4, P_B4, P_C5, P_D5, P_E5, P_F5

B_C3 = 0
B_A2 = 1
B_F2 = 2
B_G2 = 3
B_E3 = 4
B_D3 = 5
T_C3 = TRIANGLE(13081)
T_A2 = TRIANGLE(11000)
T_F2 = TRIANGLE(8731)
T_G2 = TRIANGLE(9800)
T_E3 = TRIANGLE(16481)
T_D3 = TRIANGLE(14683)
triangle_lo: .lobytes T_C3, T_A2, T_F2, T_G2, T_E3, T_D3
triangle_hi: .hibytes T_C3, T_A2, T_F2, T_G2, T_E3, T_D3

; Four bars: C, A minor, F, G; eight eighths each.
melody:
  .byte N_E4, N_G4, N_C5, N_G4, N_E4, N_G4, N_C5, N_E5
  .byte N_E4, N_A4, N_C5, N_A4, N_E4, N_A4, N_C5, N_E5
  .byte N_F4, N_A4, N_C5, N_A4, N_F4, N_A4, N_C5, N_F5
  .byte N_D4, N_G4, N_B4, N_G4, N_D4, N_G4, N_B4, N_D5
bass:
  .byte B_C3, B_G2, B_A2, B_E3, B_F2, B_C3, B_G2, B_D3

.segment "VECTORS"
  .word nmi, reset, irq

.segment "CHARS"
  .include "chr.inc"
