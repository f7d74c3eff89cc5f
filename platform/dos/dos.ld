/* QUILLIX.EXE: a tiny-model DOS program. Code, data, heap and stack share
 * one 64 KiB segment, the PSP at its offset 0 and the image from 0x100, as
 * in a .COM program; a 32-byte MZ header without relocations comes first and
 * asks DOS for the segment registers and the memory that this needs.
 *
 * __heap_budget and __stack_budget are given on the command line
 * (--defsym); the link fails when the image and the two budgets do not fit
 * into the segment. */
ENTRY(_start)

SECTIONS
{
  . = 0x100 - 32;
  .header : {
    SHORT(0x5a4d)                          /* "MZ" */
    SHORT(__file_size % 512)               /* bytes in the last 512-byte page */
    SHORT((__file_size + 511) / 512)       /* pages */
    SHORT(0)                               /* no relocations */
    SHORT(2)                               /* header paragraphs */
    SHORT(__extra_paragraphs)              /* least memory after the image */
    SHORT(__extra_paragraphs)              /* most: no more than the segment */
    SHORT(0xfff0)                          /* SS: the PSP's segment (load segment - 10h) */
    SHORT(__stack_top)                     /* SP */
    SHORT(0)                               /* checksum */
    SHORT(0x100)                           /* IP */
    SHORT(0xfff0)                          /* CS: the PSP's segment */
    SHORT(0x1c)                            /* relocation table (empty) */
    SHORT(0)                               /* overlay */
    LONG(0)
  }

  .text 0x100 : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  . = ALIGN(16);
  __heap_start = .;
  /* The stack ends a paragraph short of the segment's end, so that no
   * address the compiled code forms from ESP passes FFFFh. */
  __stack_top = 0xfff0;
  __stack_bottom = __stack_top - __stack_budget;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}

__file_size = __image_end - (0x100 - 32);
/* Paragraphs from the image's end to the segment's end. */
__extra_paragraphs = 0x0ff0 - (__image_end - 0x100 + 15) / 16;

ASSERT(__heap_start + __heap_budget <= __stack_bottom,
       "QUILLIX.EXE: the image, the heap budget and the stack budget exceed the 64 KiB segment")
