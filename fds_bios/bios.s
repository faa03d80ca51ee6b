; Zorven's Disk System BIOS substitute.
;
; Boots a disk by its file structure (disk information block, file amount,
; file headers and file data), then starts the game through its reset
; vector at $DFFC with the game's NMI ($DFFA) and IRQ ($DFFE) handlers in
; force. Games call the disk entry points at their usual addresses:
;
;   $E1F8 LoadFiles    JSR; .word disk_id, load_list    -> A error, Y files loaded
;   $E237 AppendFile   JSR; .word disk_id, file_header  -> A error
;   $E239 WriteFile    A = file number; JSR; .word disk_id, file_header
;   $E301 SetFileCount1  A + 1 files; JSR; .word disk_id
;   $E305 SetFileCount   A files;     JSR; .word disk_id
;
; A disk id is 10 bytes compared with bytes 15-24 of the disk information
; block ($FF matches anything); a load list holds up to 20 file ids ended by
; $FF, and a list that starts with $FF loads the boot files (ids up to the
; boot file code). A file header for writing is 17 bytes: id, name (8),
; address (2), size (2), type (0 CPU, 1 CHR, 2 name tables), source address
; (2), source kind (0 CPU memory, 1 PPU memory).
;
; The drive is read byte by byte: every byte waits for the adapter's byte
; flag ($4030 bit 1), so data arrive at the drive's pace. Temporary
; variables live in $00-$0F; the file header buffer at $0110-$011F.

PPUCTRL   = $2000
PPUMASK   = $2001
PPUSTATUS = $2002
PPUADDR   = $2006
PPUDATA   = $2007
IRQ_DATA  = $4024
DISK_CTRL = $4025
DISK_STAT = $4030
READ_DATA = $4031
DRIVE     = $4032
IO_ENABLE = $4023

ptr      = $00        ; destination or source address
count    = $02        ; bytes left
id_ptr   = $04
list_ptr = $06        ; load list, or the file header to write
files    = $08        ; files left to look at
loaded   = $09
boot_id  = $0A
file_no  = $0B
temp     = $0C
error    = $0D
ret      = $0E        ; two bytes
spare    = $010F      ; a counter of the write and count calls
header   = $0110      ; block 3 without its mark: number, id, name, address, size, type
stack    = $011F      ; stack pointer on entry, for errors

ctrl_shadow = $FA     ; last $4025 value (mirroring in bit 3)
ppu_shadow  = $FF     ; last $2000 value

NMI_MODE = $0100      ; bits 7-6: 11 game NMI $DFFA, 10 $DFF8, 01 $DFF6, 00 return
IRQ_MODE = $0101      ; bits 7-6: 11 game IRQ $DFFE, otherwise acknowledge
RESET_FLAG = $0102    ; $35 $AC: the game has been started

.segment "CODE"

; ---- Start ---------------------------------------------------------------------

Reset:
        sei
        cld
        ldx #$FF
        txs
        lda #$00
        sta PPUCTRL
        sta PPUMASK
        lda RESET_FLAG
        cmp #$35
        bne @cold
        lda RESET_FLAG+1
        cmp #$AC
        bne @cold
        jmp StartGame
@cold:
        bit PPUSTATUS
@vbl1:  bit PPUSTATUS
        bpl @vbl1
@vbl2:  bit PPUSTATUS
        bpl @vbl2
        lda #$00
        sta $4015
        sta NMI_MODE
        sta IRQ_MODE
        lda #$C0
        sta $4017
        lda #$2E
        sta ctrl_shadow
        sta DISK_CTRL
@boot:
        lda #<AnyDisk
        sta id_ptr
        lda #>AnyDisk
        sta id_ptr+1
        lda #<BootList
        sta list_ptr
        lda #>BootList
        sta list_ptr+1
        jsr BootCall
        beq @booted
        ; No disk or an unreadable one: wait for a disk and try again.
        jsr WaitFrames
        jmp @boot
@booted:
        lda #$35
        sta RESET_FLAG
        lda #$AC
        sta RESET_FLAG+1
StartGame:
        lda #$C0
        sta NMI_MODE
        sta IRQ_MODE
        lda #$80
        sta ppu_shadow
        sta PPUCTRL
        cli
        jmp ($DFFC)

BootCall:
        php
        tsx
        stx stack
        jsr LoadBody
        plp
        lda error
        rts

WaitFrames:
        ldy #30
@frame: bit PPUSTATUS
@wait:  bit PPUSTATUS
        bpl @wait
        dey
        bne @frame
        rts

; ---- Interrupts ----------------------------------------------------------------

Nmi:
        bit NMI_MODE
        bpl @low
        bvc @dff8
        jmp ($DFFA)
@dff8:  jmp ($DFF8)
@low:   bvc @return
        jmp ($DFF6)
@return:
        rti

Irq:
        bit IRQ_MODE
        bpl @ack
        bvc @ack
        jmp ($DFFE)
@ack:   pha
        lda DISK_STAT
        pla
        rti

; ---- Drive ---------------------------------------------------------------------

; Waits for the next byte: the adapter raises its byte flag at the drive's pace.
WaitByte:
        lda DRIVE
        and #$01
        bne @gone
        lda DISK_STAT
        and #$02
        beq WaitByte
        rts
@gone:  lda #$01
        jmp Fail

ReadByte:
        jsr WaitByte
        lda READ_DATA
        rts

; Writes A: the byte goes out, then the head moves on.
WriteByte:
        pha
        jsr WaitByte
        pla
        sta IRQ_DATA
        lda READ_DATA
        rts

; Motor on, head at the start of the disk, reading. Fails with error 1
; without a disk.
DriveStart:
        lda #$83
        sta IO_ENABLE
        lda DRIVE
        and #$01
        beq @disk
        lda #$01
        jmp Fail
@disk:
        lda ctrl_shadow
        and #$08
        ora #$27
        sta DISK_CTRL
        ora #$C0
        and #$ED
        sta DISK_CTRL
        sta ctrl_shadow
        rts

; Into write mode at the head: the adapter drops the first two bytes.
WriteMode:
        lda ctrl_shadow
        and #$FB
        sta DISK_CTRL
        sta ctrl_shadow
        lda #$00
        jsr WriteByte
        lda #$00
        jmp WriteByte

ReadMode:
        lda ctrl_shadow
        ora #$04
        sta DISK_CTRL
        sta ctrl_shadow
        rts

DriveStop:
        lda ctrl_shadow
        and #$08
        ora #$26
        sta DISK_CTRL
        sta ctrl_shadow
        rts

; Leaves the disk call with error A.
Fail:
        sta error
        ldx stack
        txs
        jsr DriveStop
        plp
        lda error
        ldy loaded
        rts

; Reads a block mark; A = the wanted block type, error $20 + type if another.
ExpectBlock:
        sta temp
        jsr ReadByte
        cmp temp
        beq @ok
        lda temp
        ora #$20
        jmp Fail
@ok:    rts

; Block 1: checks the disk against the id at id_ptr, keeps the boot file code.
DiskInfo:
        lda #$01
        jsr ExpectBlock
        ldy #$00
@magic: sty temp
        jsr ReadByte
        ldy temp
        cmp Magic,y
        beq @next
        lda #$21
        jmp Fail
@next:  iny
        cpy #14
        bne @magic
        ldy #$00
@id:    sty temp
        jsr ReadByte
        ldy temp
        pha
        lda (id_ptr),y
        cmp #$FF
        beq @match
        pla
        pha
        cmp (id_ptr),y
        beq @match
        pla
        tya
        clc
        adc #$04
        jmp Fail
@match: pla
        iny
        cpy #10
        bne @id
        jsr ReadByte
        sta boot_id
        ldy #30
@rest:  sty temp
        jsr ReadByte
        ldy temp
        dey
        bne @rest
        rts

; Block 2: the file amount into files.
FileAmount:
        lda #$02
        jsr ExpectBlock
        jsr ReadByte
        sta files
        rts

; Block 3 into header.
FileHeader:
        lda #$03
        jsr ExpectBlock
        ldy #$00
@byte:  sty temp
        jsr ReadByte
        ldy temp
        sta header,y
        iny
        cpy #15
        bne @byte
        lda header+12
        sta count
        lda header+13
        sta count+1
        rts

; Block 4 skipped (its size in count).
SkipData:
        lda #$04
        jsr ExpectBlock
@loop:  lda count
        ora count+1
        beq @done
        jsr ReadByte
        jsr CountDown
        jmp @loop
@done:  rts

CountDown:
        lda count
        bne @low
        dec count+1
@low:   dec count
        rts

; Block 4 into memory: CPU memory for type 0, PPU memory otherwise.
LoadData:
        lda #$04
        jsr ExpectBlock
        lda header+10
        sta ptr
        lda header+11
        sta ptr+1
        lda header+14
        beq @cpu
        bit PPUSTATUS
        lda ptr+1
        sta PPUADDR
        lda ptr
        sta PPUADDR
@ppu:   lda count
        ora count+1
        beq @done
        jsr ReadByte
        sta PPUDATA
        jsr CountDown
        jmp @ppu
@cpu:   ldy #$00
@cpul:  lda count
        ora count+1
        beq @done
        jsr ReadByte
        sta (ptr),y
        inc ptr
        bne @same
        inc ptr+1
@same:  jsr CountDown
        jmp @cpul
@done:  rts

; Is header+1 (the file id) wanted? Carry set when it is.
Wanted:
        ldy #$00
        lda (list_ptr),y
        cmp #$FF
        bne @list
        lda boot_id
        cmp header+1
        rts                     ; carry set when id <= boot code
@list:  lda (list_ptr),y
        cmp #$FF
        beq @no
        cmp header+1
        beq @yes
        iny
        cpy #20
        bne @list
@no:    clc
        rts
@yes:   sec
        rts

; The body of LoadFiles, with id_ptr, list_ptr and stack set.
LoadBody:
        lda #$00
        sta error
        sta loaded
        jsr DriveStart
        jsr DiskInfo
        jsr FileAmount
@file:  lda files
        beq @end
        jsr FileHeader
        jsr Wanted
        bcc @skip
        jsr LoadData
        inc loaded
        jmp @next
@skip:  jsr SkipData
@next:  dec files
        jmp @file
@end:   jsr DriveStop
        rts

; Reads the two words after the caller's JSR into id_ptr and list_ptr and
; moves the caller's return address past them.
Params:
        tsx
        lda $0103,x
        sta ret
        lda $0104,x
        sta ret+1
        ldy #$01
        lda (ret),y
        sta id_ptr
        iny
        lda (ret),y
        sta id_ptr+1
        iny
        lda (ret),y
        sta list_ptr
        iny
        lda (ret),y
        sta list_ptr+1
        clc
        lda ret
        adc #$04
        sta $0103,x
        lda ret+1
        adc #$00
        sta $0104,x
        rts

; Writes the file whose header list_ptr points at as file number file_no
; ($FF: after the last file), then sets the file amount to file_no + 1.
WriteBody:
        lda #$00
        sta error
        jsr DriveStart
        jsr DiskInfo
        jsr FileAmount
        lda file_no
        cmp #$FF
        bne @numbered
        lda files
        sta file_no
@numbered:
        lda files
        cmp file_no
        bcs @seek
        lda #$28                ; past the last file
        jmp Fail
@seek:  lda file_no
        sta spare
@skip:  lda spare
        beq @here
        jsr FileHeader
        jsr SkipData
        dec spare
        jmp @skip
@here:  jsr WriteMode
        lda #$03
        jsr WriteByte
        lda file_no
        jsr WriteByte
        ldy #$00
@head:  sty temp
        lda (list_ptr),y
        jsr WriteByte
        ldy temp
        iny
        cpy #14
        bne @head
        ldy #11
        lda (list_ptr),y
        sta count
        iny
        lda (list_ptr),y
        sta count+1
        ldy #14
        lda (list_ptr),y
        sta ptr
        iny
        lda (list_ptr),y
        sta ptr+1
        iny
        lda (list_ptr),y
        sta spare              ; source kind
        lda #$04
        jsr WriteByte
        lda spare
        beq @cpu
        bit PPUSTATUS
        lda ptr+1
        sta PPUADDR
        lda ptr
        sta PPUADDR
        lda PPUDATA             ; the read buffer's stale byte
@ppu:   lda count
        ora count+1
        beq @written
        lda PPUDATA
        jsr WriteByte
        jsr CountDown
        jmp @ppu
@cpu:   lda count
        ora count+1
        beq @written
        ldy #$00
        lda (ptr),y
        jsr WriteByte
        inc ptr
        bne @same
        inc ptr+1
@same:  jsr CountDown
        jmp @cpu
@written:
        jsr ReadMode
        ldx file_no
        inx
        txa
        jmp CountBody

; Sets the file amount to A (id_ptr set).
CountBody:
        sta spare
        lda #$00
        sta error
        jsr DriveStart
        jsr DiskInfo
        jsr WriteMode
        lda #$02
        jsr WriteByte
        lda spare
        jsr WriteByte
        jsr ReadMode
        jsr DriveStop
        rts

Magic:    .byte "*NINTENDO-HVC*"
AnyDisk:  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
BootList: .byte $FF

; ---- Entry points at their fixed addresses ---------------------------------------------

.segment "LOADF"
LoadFiles:                      ; $E1F8
        jsr Params
        php
        sei
        tsx
        stx stack
        jsr LoadBody
        plp
        lda error
        ldy loaded
        rts

.segment "WRITEF"
AppendFile:                     ; $E237
        lda #$FF
WriteFile:                      ; $E239
        sta file_no
        jsr Params
        php
        sei
        tsx
        stx stack
        jsr WriteBody
        plp
        lda error
        rts

.segment "COUNTF"
SetFileCount1:                  ; $E301
        clc
        adc #$01
SetFileCount:                   ; $E305
        sta file_no
        jsr Params
        ; a one-word parameter block: move the return address back by two
        tsx
        sec
        lda $0101,x
        sbc #$02
        sta $0101,x
        lda $0102,x
        sbc #$00
        sta $0102,x
        php
        sei
        tsx
        stx stack
        lda file_no
        jsr CountBody
        plp
        lda error
        rts

.segment "VECTORS"
        .word Nmi, Reset, Irq
