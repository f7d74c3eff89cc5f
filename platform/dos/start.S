// Where DOS enters the program. The MZ header gives CS:IP in the code's
// segment and SS:SP at the top of the data segment (platform/dos/dos.ld);
// DS and ES hold the PSP's segment, which is kept, before both are set to
// the data segment for the compiled code, which takes DS = ES = SS.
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
        mov     %es, %dx
        mov     %ss, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %cs:dosDataSegment
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     %dx, dosPspSegment
        calll   dosStart
        pushl   $0
        pushl   $0
        calll   main
        pushl   %eax
        calll   dosExit

        .globl  dosOldCpu
dosOldCpu:
.Lold_cpu:
        push    %cs
        pop     %ds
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
// DOS may call it with any DS: the data segment is found through a copy in
// the code segment, and so is the far address that a break goes on to.
        .globl  dosBreakHandler
dosBreakHandler:
        push    %ds
        push    %ax
        mov     %cs:dosDataSegment, %ax
        mov     %ax, %ds
        cmpb    $0, dosBreakArmed
        je      1f
        movb    $1, dosBreakSeen
        pop     %ax
        pop     %ds
        iret
1:      mov     dosPreviousBreakHandler, %ax
        mov     %ax, %cs:.Lprevious_handler
        mov     dosPreviousBreakHandler + 2, %ax
        mov     %ax, %cs:.Lprevious_handler + 2
        pop     %ax
        pop     %ds
        ljmp    *%cs:.Lprevious_handler

// Kept in the code segment, which real mode lets a program write, for the
// handler above to find without DS.
        .globl  dosDataSegment
dosDataSegment:
        .word   0
.Lprevious_handler:
        .long   0

        .bss
        .globl  dosPspSegment
dosPspSegment:
        .word   0
