// Where DOS enters the program. The MZ header asks DOS for CS = DS = ES =
// SS = the PSP's segment and IP = 0x100, as for a .COM program: the PSP is
// at offset 0 of the one segment, the image at 0x100.
//
// Everything up to dosStartOn386, and from dosOldCpu on, runs on an 8086,
// so that an older processor gets a message and a status instead of a hang
// in an instruction it does not have (the DOSBox suite checks this).

        .code16
        .section .text.start, "ax", @progbits
        .globl _start
_start:
        // The 8086 and 80186 keep FLAGS bits 12 to 15 set; the 286 in real
        // mode keeps them clear; a 386 lets a program change them.
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      .Lold_cpu
        mov     %cx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0x7000, %ax
        jz      .Lold_cpu
        push    %cx
        popf

        .globl  dosStartOn386
dosStartOn386:
        // The compiled code addresses the stack through ESP: its upper half
        // must be zero.
        movzwl  %sp, %esp
        cld
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        calll   dosStart
        pushl   $0
        pushl   $0
        calll   main
        pushl   %eax
        calll   dosExit

        .globl  dosOldCpu
dosOldCpu:
.Lold_cpu:
        mov     $0x40, %ah
        mov     $2, %bx
        mov     $(.Lold_cpu_text_end - .Lold_cpu_text), %cx
        mov     $.Lold_cpu_text, %dx
        int     $0x21
        mov     $0x4cf9, %ax
        int     $0x21

        .globl  dosOldCpuText
dosOldCpuText:
.Lold_cpu_text:
        .ascii  "\r\n\tQuillix needs an 80386 or later processor.\r\n"
.Lold_cpu_text_end:

// INT 24h, a critical error (a drive not ready, a write-protected disk):
// answer Fail, so that the call that met it reports an error to the program
// instead of DOS asking "Abort, Retry, Fail?".
        .globl  dosCriticalErrorHandler
dosCriticalErrorHandler:
        mov     $3, %al
        iret

// INT 23h, Ctrl-C or Ctrl-Break seen by DOS. While an output is being
// written, the break is noted for the writes to report (they then fail, and
// the incomplete output is removed) and the program goes on; at any other
// time DOS's own handling ends the program, as it would without this one.
        .globl  dosBreakHandler
dosBreakHandler:
        cmpb    $0, %cs:dosBreakArmed
        je      1f
        movb    $1, %cs:dosBreakSeen
        iret
1:      ljmp    *%cs:dosPreviousBreakHandler
