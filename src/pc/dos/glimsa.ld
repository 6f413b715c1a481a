/* GLIMSA.EXE: the program as an MS-DOS executable. The linker writes the whole file, the 32-byte
 * MZ header included, and objcopy -O binary takes it as it is.
 *
 *   file 0x00    MZ header: no relocations, CS = the image's first paragraph, SS:SP = the top of
 *                the stack in the data segment, minimum = maximum extra memory = what .bss and
 *                the stack need (everything above stays free for the program's DOS blocks)
 *   file 0x20    .text, the code segment (CS), offsets from 0
 *   then         .far, the far data: addresses from __far_base (the image's first byte), read
 *                through FS (pc::readFar); any size
 *   then         .rodata and .data, the data segment (DS = ES = SS), offsets from 0
 *   (not in the file) .bss, then the stack: the part kept for interrupt routines that arrive on
 *                a foreign stack at the bottom, the foreground's part above it
 *
 * The build (tools/build-dos.sh) gives with --defsym, before -T: FOREGROUND_STACK_NEEDED and
 * HANDLER_STACK_NEEDED, the bounds it worked out from the compiler's stack-usage figures.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The one stack, shared by the foreground and the interrupt routines. */
STACK_SIZE = 0x700;
HANDLER_STACK_RESERVE = 0x300;
/* At least this much of the 64 KB data segment stays free for the program to grow into. */
DATA_FREE_MINIMUM = 24 * 1024;

__far_base = 0x10000000;

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5A4D)                       /* "MZ" */
    SHORT(__file_size % 512)            /* bytes in the last 512-byte page */
    SHORT((__file_size + 511) / 512)    /* pages in the file */
    SHORT(0)                            /* relocation entries */
    SHORT(2)                            /* header paragraphs */
    SHORT(__extra_paragraphs)           /* minimum extra memory */
    SHORT(__extra_paragraphs)           /* maximum extra memory */
    SHORT(__data_paragraph)             /* SS, relative to the image */
    SHORT(__stack_top)                  /* SP */
    SHORT(0)                            /* checksum (not checked by DOS) */
    SHORT(_start)                       /* IP */
    SHORT(0)                            /* CS, relative to the image */
    SHORT(0x1C)                         /* relocation table offset */
    SHORT(0)                            /* overlay number */
    LONG(0)
  }

  .text 0 : AT(0x20) {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }

  .far (__far_base + SIZEOF(.text)) : AT(0x20 + SIZEOF(.text)) {
    *(.far.data)
    . = ALIGN(16);
  }
  __data_paragraph = (SIZEOF(.text) + SIZEOF(.far)) / 16;
  __data_lma = 0x20 + SIZEOF(.text) + SIZEOF(.far);

  .rodata 0 : AT(__data_lma) {
    /* Nothing lives at offset 0, so no object's address is a null pointer. */
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
  }
  .data : {
    *(.data .data.*)
    . = ALIGN(16);
  }
  __load_end = .;
  __file_size = __data_lma + __load_end;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  .stack (NOLOAD) : {
    __stack_bottom = .;
    . += HANDLER_STACK_RESERVE;
    __handler_stack_top = .;
    . += STACK_SIZE - HANDLER_STACK_RESERVE;
    __stack_top = .;
  }
  __image_end = .;
  __extra_paragraphs = (__image_end - __load_end + 15) / 16;

  .constructors (NOLOAD) : { *(.init_array .init_array.* .ctors .ctors.*) }
  .got (NOLOAD) : { *(.got) *(.got.plt) *(.igot.plt) *(.iplt) *(.plt) }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) *(.debug*) *(.rel*) }
}

ASSERT(_start == 0, "the start-up code must come first in the code segment")
ASSERT(SIZEOF(.text) <= 0x10000, "the code exceeds its 64 KB segment")
ASSERT(__stack_top <= 0xFFF0, "the data segment (constants, variables, stack) exceeds 64 KB")
ASSERT(0x10000 - __image_end >= DATA_FREE_MINIMUM,
       "less than 24 KB of the data segment is left free: move large constant tables to far data")
ASSERT(SIZEOF(.got) == 0, "position-independent code in the image")
ASSERT(SIZEOF(.constructors) == 0,
       "static constructors: the start-up code runs none, so the program's data must be constant")
ASSERT(HANDLER_STACK_RESERVE >= HANDLER_STACK_NEEDED,
       "the stack part kept for interrupt routines is smaller than the routines need")
ASSERT(STACK_SIZE >= FOREGROUND_STACK_NEEDED + HANDLER_STACK_NEEDED,
       "the stack is smaller than the deepest foreground chain plus the interrupt routines need")
ASSERT(STACK_SIZE - HANDLER_STACK_RESERVE >= FOREGROUND_STACK_NEEDED,
       "the foreground's deepest chain reaches into the part kept for interrupt routines")
