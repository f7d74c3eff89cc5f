// dosExec(program, parameters): INT 21h 4B00h, which runs `program` as a
// child and returns when it has ended; 0, or the DOS error code when it could
// not be run. DOS may not keep any register but CS:IP across the call, so
// the stack is put back from a copy kept in the code segment (SS is the
// data segment, which DS and ES are set to again from it).
        .code16
        .text
        .globl  dosExec
dosExec:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    8(%ebp), %edx
        movl    12(%ebp), %ebx
        movl    %esp, %cs:.Lsaved_esp
        movw    %ss, %cs:.Lsaved_ss
        movw    $0x4b00, %ax
        int     $0x21
        cli
        movw    %cs:.Lsaved_ss, %ss
        movl    %cs:.Lsaved_esp, %esp
        sti
        popw    %es
        popw    %ds
        jc      1f
        xorl    %eax, %eax
        jmp     2f
1:      movzwl  %ax, %eax
2:      popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

.Lsaved_esp:
        .long   0
.Lsaved_ss:
        .word   0
