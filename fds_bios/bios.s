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
;   $E2B7 CheckFileCount, $E2BB AdjustFileCount, $E32A GetDiskInfo
;
; and the steps below them for games that run their own disk sequence:
; $E445 CheckDiskHeader, $E484 GetNumFiles, $E492 SetNumFiles,
; $E4A0 FileMatchTest, $E4DA SkipFiles;
;
; and the helpers for the screen, pads and memory (delays, PPU switches,
; VINTWait, VRAM structures and buffer, coordinates, Random, SpriteDMA,
; CounterLogic, pad readers, fills, SetScroll, JumpEngine, LoadTileset),
; each reached through a JMP at its fixed address (the ENTRY segment).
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
OAMADDR   = $2003
PPUSCROLL = $2005
PPUADDR   = $2006
PPUDATA   = $2007
IRQ_DATA  = $4024
DISK_CTRL = $4025
DISK_STAT = $4030
READ_DATA = $4031
DRIVE     = $4032
IO_ENABLE = $4023
OAMDMA    = $4014
JOY1      = $4016
JOY2      = $4017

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

PAD1        = $F5     ; pad readers: $F5/$F6 pads (or newly pressed), $F7/$F8 pads
PAD2        = $F6
joy_shadow  = $FB     ; last $4016 value (expansion port outputs)
ctrl_shadow = $FA     ; last $4025 value (mirroring in bit 3)
scroll_y    = $FC
scroll_x    = $FD
mask_shadow = $FE     ; last $2001 value
ppu_shadow  = $FF     ; last $2000 value

VRAM_LIMIT  = $0300   ; the VRAM buffer: room up to this end offset,
VRAM_END    = $0301   ; the offset of its end mark,
VRAM_BUFFER = $0302   ; its entries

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
        sta IRQ_MODE
        ; The boot files load with the game's NMI handler in force: a disk
        ; whose last boot file turns the NMI on through $2000 takes over at
        ; $DFFA in the middle of the boot (the usual way past the title;
        ; such disks often declare more files than they hold).
        lda #$C0
        sta NMI_MODE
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
@low:   bvc @mode0
        jmp ($DFF6)
; Mode 0 ends a VINTWait: when the NMI stopped its wait loop, it drops the
; interrupt's frame and returns to VINTWait's caller; anywhere else it
; returns at once.
@mode0: pha
        txa
        pha
        tsx
        lda $0105,x             ; the interrupted PC, high byte
        cmp #>VintSpin
        bne @return
        lda $0104,x
        cmp #<VintSpin
        bne @return
        txa
        clc
        adc #$05                ; X, A, P and the PC
        tax
        txs
        pla
        sta NMI_MODE
        lda ppu_shadow
        and #$7F
        sta ppu_shadow
        sta PPUCTRL
        pla
        tax
        pla
        plp
        rts
@return:
        pla
        tax
        pla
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

; Block 1: checks the disk against the id at id_ptr, keeps the boot file code
; (and the disk's id in header).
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
        sta header,y            ; kept for GetDiskInfo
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

; Copies the parameter words after the caller's JSR to id_ptr (and
; list_ptr) and moves the caller's return address past them: Params takes
; two words, IdParam one.
Params:
        ldy #$04
        jmp ParamBytes
IdParam:
        ldy #$02
ParamBytes:
        sty temp
        tsx
        lda $0103,x
        sta ret
        lda $0104,x
        sta ret+1
@copy:  lda (ret),y
        sta id_ptr-1,y
        dey
        bne @copy
        clc
        lda ret
        adc temp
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
        jsr SkipSome
        jsr WriteMode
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

; Skips A files (header and data) from the head on.
SkipSome:
        sta spare
@skip:  lda spare
        beq @done
        jsr FileHeader
        jsr SkipData
        dec spare
        jmp @skip
@done:  rts

; Sets the file amount to A (id_ptr set).
CountBody:
        sta spare
        lda #$00
        sta error
        jsr DriveStart
        jsr DiskInfo
        jsr PutCount
        jsr DriveStop
        rts

; Writes block 2 with the file amount in spare, at the head.
PutCount:
        jsr WriteMode
        lda #$02
        jsr WriteByte
        lda spare
        jsr WriteByte
        jmp ReadMode

Magic:    .byte "*NINTENDO-HVC*"
AnyDisk:  .byte $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF
BootList: .byte $FF

; ---- Disk calls ------------------------------------------------------------------

LoadFilesBody:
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

WriteFileBody:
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

SetFileCount1Body:
        clc
        adc #$01
SetFileCountBody:
        sta file_no
        jsr IdParam
        php
        sei
        tsx
        stx stack
        lda file_no
        jsr CountBody
        plp
        lda error
        rts

; CheckFileCount sets the file amount to A, AdjustFileCount lowers it by A;
; both fail with $31 when the disk holds fewer than A files.
; Unverified: error $31 and the refusal when the disk has fewer than A files.
CheckFileCountBody:
        ldx #$00
        beq FileCountCall
AdjustFileCountBody:
        ldx #$01
FileCountCall:
        sta file_no
        stx loaded              ; 0 set, 1 lower by
        jsr IdParam
        php
        sei
        tsx
        stx stack
        lda #$00
        sta error
        jsr DriveStart
        jsr DiskInfo
        jsr FileAmount
        jsr DriveStop
        lda files
        cmp file_no
        bcs @enough
        lda #$31
        jmp Fail
@enough:
        lda loaded
        beq @set
        lda files
        sec
        sbc file_no
        sta file_no
@set:   lda file_no
        jsr CountBody
        plp
        lda error
        rts

; Fills the structure after the JSR points at: the disk id (10 bytes), the
; file amount, per file its id and name (9 bytes), then the sum of the file
; sizes (high byte first).
; Unverified: the layout of the structure, above all the closing size.
GetDiskInfoBody:
        jsr IdParam
        lda id_ptr
        sta list_ptr
        lda id_ptr+1
        sta list_ptr+1
        lda #<AnyDisk
        sta id_ptr
        lda #>AnyDisk
        sta id_ptr+1
        php
        sei
        tsx
        stx stack
        lda #$00
        sta error
        sta loaded
        sta ret
        sta ret+1
        jsr DriveStart
        jsr DiskInfo
        ldx #$00
@id:    lda header,x
        jsr PutInfo
        inx
        cpx #10
        bne @id
        jsr FileAmount
        lda files
        jsr PutInfo
@file:  lda files
        beq @end
        jsr FileHeader
        ldx #$01
@name:  lda header,x
        jsr PutInfo
        inx
        cpx #10
        bne @name
        clc
        lda ret+1
        adc count
        sta ret+1
        lda ret
        adc count+1
        sta ret
        jsr SkipData
        dec files
        jmp @file
@end:   jsr DriveStop
        lda ret
        jsr PutInfo
        lda ret+1
        jsr PutInfo
        plp
        lda error
        rts

; Stores A at list_ptr and moves it on.
PutInfo:
        ldy #$00
        sta (list_ptr),y
        inc list_ptr
        bne @same
        inc list_ptr+1
@same:  rts

; ---- Timing ----------------------------------------------------------------------

; 132 cycles from the caller's JSR to its next instruction.
; Unverified: whether the 132 cycles count the JSR and the RTS.
Delay132Body:
        pha
        lda #21
        sec
        nop
@loop:  sbc #$01
        bne @loop
        pla
        rts
        .assert >@loop = >*, error, "Delay132 loop crosses a page"

; Y milliseconds (Y = 0: 256), about 1789 cycles each. Affects X and Y.
DelaymsBody:
@ms:    ldx #198
@loop:  dex
        nop
        nop
        bne @loop
        dey
        bne @ms
        rts
        .assert >@ms = >*, error, "Delayms loop crosses a page"

; ---- PPU switches (mask shadow in $FE) -------------------------------------------

DisPFObjBody:
        lda mask_shadow
        and #$E7
        jmp MaskStore
EnPFObjBody:
        lda mask_shadow
        ora #$18
        jmp MaskStore
DisObjBody:
        lda mask_shadow
        and #$EF
        jmp MaskStore
EnObjBody:
        lda mask_shadow
        ora #$10
        jmp MaskStore
DisPFBody:
        lda mask_shadow
        and #$F7
        jmp MaskStore
EnPFBody:
        lda mask_shadow
        ora #$08
MaskStore:
        sta mask_shadow
        sta PPUMASK
        rts

; Waits for the next vertical blank's NMI with NMI mode 0 (the NMI handler
; returns from here), then turns the NMI off and restores the NMI mode.
; Keeps A, X and the flags.
VintWaitBody:
        php
        pha
        txa
        pha
        lda NMI_MODE
        pha
        lda #$00
        sta NMI_MODE
        lda ppu_shadow
        ora #$80
        sta ppu_shadow
        sta PPUCTRL
VintSpin:
        jmp VintSpin

; ---- Parameters after the JSR ----------------------------------------------------

; Reads the word after the JSR of the routine that called it into $00/$01
; and moves that routine's return address past it. Affects A, X, Y, $05, $06.
; Unverified: $05/$06 as its work bytes.
FetchDirectPtrBody:
        tsx
        lda $0103,x
        sta $05
        lda $0104,x
        sta $06
        ldy #$01
        lda ($05),y
        sta $00
        iny
        lda ($05),y
        sta $01
        clc
        lda $05
        adc #$02
        sta $0103,x
        lda $06
        adc #$00
        sta $0104,x
        rts

; Jumps to entry A of the address table after the caller's JSR. Affects A,
; X, Y, $00, $01.
JumpEngineBody:
        asl a
        tay
        iny
        pla
        sta $00
        pla
        sta $01
        lda ($00),y
        tax
        iny
        lda ($00),y
        sta $01
        stx $00
        jmp ($0000)

; ---- VRAM structures and the VRAM buffer -----------------------------------------

; Writes the structure whose address follows the JSR. Each entry: PPU
; address (high, low), a control byte (bit 7: step 32, bit 6: one byte
; repeated, bits 5-0: length, 0 = 64), the data. $4C lo hi goes on with
; another structure, $60 comes back from it, any byte from $80 up ends.
; Affects A, X, Y, $00-$06, $FF.
VramStructBody:
        jsr FetchDirectPtrBody
        lda #$00
        sta $04                 ; structures entered by $4C
@next:  jsr StructByte
        cmp #$4C
        beq @call
        cmp #$60
        beq @back
        cmp #$80
        bcs @end
        bit PPUSTATUS
        sta PPUADDR
        jsr StructByte
        sta PPUADDR
        jsr StructByte
        sta $02
        lda ppu_shadow
        and #$FB
        bit $02
        bpl @across
        ora #$04
@across:
        sta ppu_shadow
        sta PPUCTRL
        lda $02
        and #$3F
        bne @length
        lda #$40
@length:
        sta $03
        bit $02
        bvs @fill
@copy:  jsr StructByte
        sta PPUDATA
        dec $03
        bne @copy
        jmp @next
@fill:  jsr StructByte
        ldx $03
@same:  sta PPUDATA
        dex
        bne @same
        jmp @next
@call:  jsr StructByte
        sta $02
        jsr StructByte
        tax
        lda $01
        pha
        lda $00
        pha
        lda $02
        sta $00
        stx $01
        inc $04
        jmp @next
@back:  lda $04
        beq @end                ; $60 outside a call ends the structure
        dec $04
        pla
        sta $00
        pla
        sta $01
        jmp @next
@end:   rts

StructByte:
        ldy #$00
        lda ($00),y
        inc $00
        bne @same
        inc $01
@same:  rts

; Writes the VRAM buffer at $0302 (entries: address high, low, length, data;
; a byte from $80 up where an address starts ends it), then empties it.
; Unverified: the buffer layout ($0300 limit, $0301 end, entries at $0302).
WriteVramBufferBody:
        lda ppu_shadow
        and #$FB
        sta ppu_shadow
        sta PPUCTRL
        ldx #$00
@entry: lda VRAM_BUFFER,x
        bmi @done
        bit PPUSTATUS
        sta PPUADDR
        lda VRAM_BUFFER+1,x
        sta PPUADDR
        ldy VRAM_BUFFER+2,x
        inx
        inx
        inx
        cpy #$00
        beq @entry
@byte:  lda VRAM_BUFFER,x
        sta PPUDATA
        inx
        dey
        bne @byte
        jmp @entry
@done:  lda #$00
        sta VRAM_END
        lda #$FF
        sta VRAM_BUFFER
        rts

; Reads Y entries of the read buffer at $0300+X (address high, low, then
; the byte read) from VRAM.
; Unverified: X as an offset into page 3.
ReadVramBufferBody:
        cpy #$00
        beq @done
@entry: bit PPUSTATUS
        lda $0300,x
        sta PPUADDR
        lda $0301,x
        sta PPUADDR
        lda PPUDATA
        lda PPUDATA
        sta $0302,x
        inx
        inx
        inx
        dey
        bne @entry
@done:  rts

; Looks for address $00 (high) $01 (low) among Y read-buffer entries at
; $0300+X: carry clear and the byte in A when found, carry set when not.
GetVramBufferByteBody:
        cpy #$00
        beq @none
@entry: lda $0300,x
        cmp $00
        bne @other
        lda $0301,x
        cmp $01
        bne @other
        lda $0302,x
        clc
        rts
@other: inx
        inx
        inx
        dey
        bne @entry
@none:  sec
        rts

; Adds the string after the JSR to the VRAM buffer: A = address high,
; X = low, Y = length. A = $FF when the buffer has no room (nothing added).
; Unverified: the room check against $0300 and the $FF result.
PrepareStringBody:
        sta $02
        stx $03
        sty $04
        lda #$01
        sta $07
        jsr FetchDirectPtrBody
        jmp PrepareRows

; The same for a block: Y bits 7-4 the rows, bits 3-0 their length; row n
; goes 32 bytes after row n-1 in VRAM and follows it in the source.
; Unverified: the meaning of Y's two halves.
PrepareStringsBody:
        sta $02
        stx $03
        tya
        and #$0F
        sta $04
        tya
        lsr a
        lsr a
        lsr a
        lsr a
        sta $07
        jsr FetchDirectPtrBody
PrepareRows:
        lda $07
        beq @done
        lda VRAM_END
        clc
        adc $04
        bcs @full
        adc #$03
        bcs @full
        cmp VRAM_LIMIT
        beq @room
        bcs @full
@room:  ldx VRAM_END
        lda $02
        sta VRAM_BUFFER,x
        lda $03
        sta VRAM_BUFFER+1,x
        lda $04
        sta VRAM_BUFFER+2,x
        inx
        inx
        inx
        ldy #$00
@char:  cpy $04
        beq @row
        lda ($00),y
        sta VRAM_BUFFER,x
        inx
        iny
        jmp @char
@row:   lda #$FF
        sta VRAM_BUFFER,x
        stx VRAM_END
        clc
        lda $00
        adc $04
        sta $00
        bcc @src
        inc $01
@src:   clc
        lda $03
        adc #$20
        sta $03
        bcc @dst
        inc $02
@dst:   dec $07
        bne PrepareRows
@done:  lda #$00
        rts
@full:  lda #$FF
        rts

; ---- Coordinates -----------------------------------------------------------------

; Pixel ($02 X, $03 Y) to name table address ($00 high, $01 low) in $2000.
Pixel2NamBody:
        lda $03
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        ora #$20
        sta $00
        lda $03
        and #$38
        asl a
        asl a
        sta $01
        lda $02
        lsr a
        lsr a
        lsr a
        ora $01
        sta $01
        rts

; Name table address ($00 high, $01 low) to its tile's pixel ($02, $03).
Nam2PixelBody:
        lda $01
        asl a
        asl a
        asl a
        sta $02
        lda $01
        and #$E0
        lsr a
        lsr a
        sta $03
        lda $00
        and #$03
        lsr a
        ror a
        ror a
        ora $03
        sta $03
        rts

; ---- Random, sprites, counters ---------------------------------------------------

; Shifts the Y-byte register at zero page X right by one, feeding in bit 1
; of its first byte XOR bit 1 of its second.
; Unverified: the feedback taps.
RandomBody:
        cpy #$00
        beq @done
        lda $00,x
        eor $01,x
        and #$02
        cmp #$01
@shift: ror $00,x
        inx
        dey
        bne @shift
@done:  rts

SpriteDmaBody:
        lda #$00
        sta OAMADDR
        lda #$02
        sta OAMDMA
        rts

; Counters in zero page from X: the one at X counts 9..0 and wraps to 9;
; those after it up to address A count down to 0 on every call, those after
; A up to address Y only when the first one wraps. Affects A, X, $00.
; Unverified: A and Y as addresses (not counts) of the last counters.
CounterLogicBody:
        sta $00
        tya
        pha
        lda $00,x
        bne @tick
        lda #$09
        sta $00,x
@slow:  cpy $00
        beq @fast
        lda a:$0000,y
        beq @stays
        sec
        sbc #$01
        sta a:$0000,y
@stays: dey
        jmp @slow
@tick:  dec $00,x
@fast:  cpx $00
        beq @done
        inx
        lda $00,x
        beq @fast
        dec $00,x
        jmp @fast
@done:  pla
        tay
        rts

; ---- Pads ------------------------------------------------------------------------

; The two pads into $F5/$F6 (bit 7 A ... bit 0 Right), the expansion port's
; two into $00/$01. Affects A, X.
; Unverified: the strobe keeps the other $4016 output bits from $FB.
ReadPadsBody:
        lda joy_shadow
        ora #$01
        sta JOY1
        lda joy_shadow
        and #$FE
        sta JOY1
        ldx #$08
@bit:   lda JOY1
        lsr a
        rol PAD1
        lsr a
        rol $00
        lda JOY2
        lsr a
        rol PAD2
        lsr a
        rol $01
        dex
        bne @bit
        rts

; The pads with the expansion pads ORed in.
OrPadsBody:
        jsr ReadPadsBody
        lda $00
        ora PAD1
        sta PAD1
        lda $01
        ora PAD2
        sta PAD2
        rts

; Pressed since the last call into $F5/$F6, the pads into $F7/$F8.
ReadDownPadsBody:
        jsr ReadPadsBody
        jmp NewlyDown
ReadOrDownPadsBody:
        jsr OrPadsBody
NewlyDown:
        ldx #$01
@pad:   lda PAD1,x
        tay
        lda PAD1+2,x
        eor #$FF
        sty PAD1+2,x
        and PAD1+2,x
        sta PAD1,x
        dex
        bpl @pad
        rts

; Reads until two reads agree (a sample DMA can spoil one), then as above.
.macro VerifiedRead reader
.local again, other
again:  jsr reader
        lda PAD2
        pha
        lda PAD1
        pha
        jsr reader
        pla
        cmp PAD1
        bne other
        pla
        cmp PAD2
        bne again
        jmp NewlyDown
other:  pla
        jmp again
.endmacro

ReadDownVerifyPadsBody:
        VerifiedRead ReadPadsBody
ReadOrDownVerifyPadsBody:
        VerifiedRead OrPadsBody

; The pads and the expansion pads into $F5-$F8, pressed since the last call
; into $F1-$F4.
; Unverified: the order pad 1, pad 2, expansion 1, expansion 2.
ReadDownExpPadsBody:
        ldx #$03
@keep:  lda PAD1,x
        pha
        dex
        bpl @keep
        jsr ReadPadsBody
        lda $00
        sta PAD1+2
        lda $01
        sta PAD1+3
        ldx #$00
@down:  pla
        eor #$FF
        and PAD1,x
        sta PAD1-4,x
        inx
        cpx #$04
        bne @down
        rts

; ---- Fills and scroll ------------------------------------------------------------

; A = address high. From $20 up: a name table, 960 bytes of X and its 64
; attribute bytes of Y; below $20: Y pattern rows of 256 bytes of X.
; Affects A, X, Y, $00-$02.
VramFillBody:
        sta $00
        stx $01
        sty $02
        lda ppu_shadow
        and #$FB
        sta ppu_shadow
        sta PPUCTRL
        bit PPUSTATUS
        lda $00
        sta PPUADDR
        lda #$00
        sta PPUADDR
        lda $00
        cmp #$20
        bcc @pattern
        lda $01
        ldx #$04
@quarter:
        ldy #240
@tiles: sta PPUDATA
        dey
        bne @tiles
        dex
        bne @quarter
        lda $02
        ldy #64
@attr:  sta PPUDATA
        dey
        bne @attr
        rts
@pattern:
        ldx $02
        beq @done
        lda $01
        ldy #$00
@row:   sta PPUDATA
        dey
        bne @row
        dex
        bne @row
@done:  rts

; Fills pages X to Y with A. In page 1 only the part below the stack in use.
; Affects X, Y, $00-$03.
; Unverified: whether the stack page is spared.
MemFillBody:
        sta $02
        stx $03
        sty $01
        cpy $03
        bcc @done
        lda #$00
        sta $00
@page:  lda $01
        beq @zero
        cmp #$01
        beq @stack
        lda $02
        ldy #$00
@byte:  sta ($00),y
        iny
        bne @byte
@next:  lda $01
        cmp $03
        beq @done
        dec $01
        jmp @page
@stack: lda $02
        tsx
@free:  sta $0100,x
        dex
        cpx #$FF
        bne @free
        jmp @next
@zero:  lda $02
        ldy #$00
@zbyte: sta a:$0000,y
        iny
        bne @zbyte
@done:  rts

; Scroll from $FD (X) and $FC (Y), then $FF to $2000.
; Unverified: the $2002 read that resets the write latch first.
SetScrollBody:
        lda PPUSTATUS
        lda scroll_x
        sta PPUSCROLL
        lda scroll_y
        sta PPUSCROLL
        lda ppu_shadow
        sta PPUCTRL
        rts

; ---- Tiles -----------------------------------------------------------------------

; X tiles between the CPU address after the JSR and the pattern address
; Y (high) A (low, bits 7-4). A bit 2: 1 reads 16 bytes a tile from the
; PPU. Writing, A bits 1-0: 0 16 bytes a tile; 1 8 bytes into the first
; plane, the second cleared; 2 the first cleared, 8 bytes into the second;
; 3 the same 8 bytes into both. Affects A, X, Y, $00-$06.
; Unverified: the meaning of the flag bits in A.
LoadTilesetBody:
        sta $02
        sty $03
        stx $04
        jsr FetchDirectPtrBody
        lda ppu_shadow
        and #$FB
        sta ppu_shadow
        sta PPUCTRL
        bit PPUSTATUS
        lda $03
        sta PPUADDR
        lda $02
        and #$F0
        sta PPUADDR
        lda $02
        and #$04
        bne @read
@tile:  lda $04
        beq @done
        lda $02
        and #$03
        cmp #$02
        beq @clear1
        jsr CopyPlane
        jmp @second
@clear1:
        jsr ClearPlane
@second:
        lda $02
        and #$03
        bne @one
        jsr NextPlane
@one:   lda $02
        and #$03
        cmp #$01
        beq @clear2
        jsr CopyPlane
        jmp @moved
@clear2:
        jsr ClearPlane
@moved: jsr NextPlane
        dec $04
        jmp @tile
@read:  lda PPUDATA             ; the read buffer's stale byte
@rtile: lda $04
        beq @done
        ldy #$00
@rbyte: lda PPUDATA
        sta ($00),y
        iny
        cpy #16
        bne @rbyte
        jsr NextPlane
        jsr NextPlane
        dec $04
        jmp @rtile
@done:  rts

CopyPlane:
        ldy #$00
@byte:  lda ($00),y
        sta PPUDATA
        iny
        cpy #$08
        bne @byte
        rts

ClearPlane:
        lda #$00
        ldy #$08
@byte:  sta PPUDATA
        dey
        bne @byte
        rts

NextPlane:
        clc
        lda $00
        adc #$08
        sta $00
        bcc @same
        inc $01
@same:  rts

; ---- Disk steps ------------------------------------------------------------------
;
; The steps of the disk calls for games that run their own sequence: each
; goes on from where the head is, leaves the drive running and returns
; A = 0, or on a failure stops the drive and returns the error in A (Y
; changed). CheckDiskHeader starts the drive and so begins a sequence.

; The start of a step: interrupts off (the drive's byte interrupt is on),
; the stack kept for Fail, no error yet.
.macro StepStart
        php
        sei
        tsx
        stx stack
        lda #$00
        sta error
.endmacro

StepDone:
        plp
        lda error
        rts

; The information block against the disk id at ($00).
; Unverified: that it starts the drive itself.
CheckDiskHeaderBody:
        StepStart
        lda $00
        sta id_ptr
        lda $01
        sta id_ptr+1
        jsr DriveStart
        jsr DiskInfo
        jmp StepDone

; The file amount into $06.
GetNumFilesBody:
        StepStart
        jsr FileAmount
        lda files
        sta $06
        jmp StepDone

; Writes the file amount A.
SetNumFilesBody:
        sta file_no
        StepStart
        lda file_no
        sta spare
        jsr PutCount
        jmp StepDone

; Reads the next file header and looks its id up in the load list at ($02)
; (up to 20 ids ended by $FF; a list starting with $FF takes the ids up to
; the boot file code): $09 = 0 and $0E raised by one when wanted, else
; $09 = 1. The file's data block is left for the caller.
; Unverified: that the whole header block is read here.
FileMatchTestBody:
        StepStart
        lda $02
        sta list_ptr
        lda $03
        sta list_ptr+1
        jsr FileHeader
        jsr Wanted
        lda #$01
        bcc @skip
        inc $0E
        lda #$00
@skip:  sta $09
        jmp StepDone

; Skips $06 files (header and data); $06 is kept.
; Unverified: that $06 is kept rather than counted down.
SkipFilesBody:
        StepStart
        lda $06
        jsr SkipSome
        jmp StepDone

; ---- Entry points at their fixed addresses ---------------------------------------

.segment "ENTRY"
        .org $E149

.macro Entry address, body
        .assert * <= address, error, "entry point overlaps the one before"
        .res address - *, $FF
        jmp body
.endmacro

        Entry $E149, Delay132Body
        Entry $E153, DelaymsBody
        Entry $E161, DisPFObjBody
        Entry $E16B, EnPFObjBody
        Entry $E171, DisObjBody
        Entry $E178, EnObjBody
        Entry $E17E, DisPFBody
        Entry $E185, EnPFBody
        Entry $E1B2, VintWaitBody
        Entry $E1F8, LoadFilesBody
        .assert * <= $E237, error, "AppendFile overlaps"
        .res $E237 - *, $FF
        lda #$FF                ; AppendFile: after the last file
        Entry $E239, WriteFileBody
        Entry $E2B7, CheckFileCountBody
        Entry $E2BB, AdjustFileCountBody
        Entry $E301, SetFileCount1Body
        Entry $E305, SetFileCountBody
        Entry $E32A, GetDiskInfoBody
        Entry $E445, CheckDiskHeaderBody
        Entry $E484, GetNumFilesBody
        Entry $E492, SetNumFilesBody
        Entry $E4A0, FileMatchTestBody
        Entry $E4DA, SkipFilesBody
        Entry $E7BB, VramStructBody
        Entry $E844, FetchDirectPtrBody
        Entry $E86A, WriteVramBufferBody
        Entry $E8B3, ReadVramBufferBody
        Entry $E8D2, PrepareStringBody
        Entry $E8E1, PrepareStringsBody
        Entry $E94F, GetVramBufferByteBody
        Entry $E97D, Pixel2NamBody
        Entry $E997, Nam2PixelBody
        Entry $E9B1, RandomBody
        Entry $E9C8, SpriteDmaBody
        Entry $E9D3, CounterLogicBody
        Entry $E9EB, ReadPadsBody
        Entry $EA0D, OrPadsBody
        Entry $EA1A, ReadDownPadsBody
        Entry $EA1F, ReadOrDownPadsBody
        Entry $EA36, ReadDownVerifyPadsBody
        Entry $EA4C, ReadOrDownVerifyPadsBody
        Entry $EA68, ReadDownExpPadsBody
        Entry $EA84, VramFillBody
        Entry $EAD2, MemFillBody
        Entry $EAEA, SetScrollBody
        Entry $EAFD, JumpEngineBody
        Entry $EBAF, LoadTilesetBody

.segment "VECTORS"
        .word Nmi, Reset, Irq
