/* The real-mode program's start-up code and its interrupt entries.
 *
 * DOS loads GLIMSA.EXE (see glimsa.ld) with CS at the image's first paragraph, the code, and SS:SP
 * at the top of the program's one stack in the data segment; DS and ES hold the program segment
 * prefix. The compiled C++ is 32-bit code running in a 16-bit segment: calls push 4-byte return
 * addresses (calll/retl), and the upper half of ESP must be zero whenever C++ runs.
 */
        .code16

        .section .text.start, "ax"
        .globl  _start
_start:
        mov     %ds, %bx                /* the program segment prefix, kept for DOS calls */
        mov     %ss, %ax                /* the data segment, as the header placed SS */
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %cs:dosDataSegment /* for the interrupt entries below */
        cli
        movl    $__stack_top, %esp
        sti
        cld
        /* The zero-initialised data are not in the file: clear them. */
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, dosProgramSegment
        xorl    %ebp, %ebp
        calll   dosMain                 /* ends the program through DOS; it does not return */
        movw    $0x4cff, %ax
        int     $0x21

        /* Written once at start-up; the code segment is writable in real mode. */
        .globl  dosDataSegment
dosDataSegment:
        .word   0

/* The entries that pc::addressOf hands out, one per interrupt routine. An entry saves every
 * register, loads DS and ES with the program's data segment and calls the routine stored in its
 * slot of dosEntryRoutines. The routine runs on the program's stack: below the interrupted code's
 * frames when that code was the program's own (the foreground or an interrupt routine interrupted
 * by a nested interrupt), else, when DOS or the BIOS was running on a stack of its own, from the
 * top of the part of the program's stack kept for interrupt routines (__handler_stack_top). The
 * entry turns no interrupts on: the routine does that itself when it is ready to be nested.
 */
        .text
.macro INTERRUPT_ENTRY slot
        .globl  dosInterruptEntry\slot
dosInterruptEntry\slot:
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        movl    $(\slot * 4), %esi
        jmp     interruptCommon
.endm
        INTERRUPT_ENTRY 0
        INTERRUPT_ENTRY 1
        INTERRUPT_ENTRY 2
        INTERRUPT_ENTRY 3

interruptCommon:
        mov     %cs:dosDataSegment, %ax
        mov     %ax, %ds
        mov     %ax, %es
        cld
        mov     %ss, %bx
        cmp     %ax, %bx
        je      1f
        /* Interrupted on a foreign stack: switch, keeping its SS:ESP for the way back. The MOV to
         * SS holds off interrupts for one instruction, and interrupts are off here anyway. */
        movl    %esp, %ecx
        mov     %ax, %ss
        movl    $__handler_stack_top, %esp
        pushl   %ebx
        pushl   %ecx
        calll   *dosEntryRoutines(%esi)
        lssl    (%esp), %esp
        jmp     2f
1:      movzwl  %sp, %esp               /* on the program's own stack */
        calll   *dosEntryRoutines(%esi)
2:      pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        iret

        .data
        .balign 4
        .globl  dosEntryRoutines
dosEntryRoutines:
        .long   0, 0, 0, 0

        .bss
        .balign 2
        .globl  dosProgramSegment
dosProgramSegment:
        .skip   2

        .section .note.GNU-stack, "", @progbits
