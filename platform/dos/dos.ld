/* QUILLIX.EXE: a small-model DOS program. The code has a segment of its
 * own (CS, the image's first paragraph, offsets from 0); the data, the heap
 * and the stack share a second one (DS = ES = SS, the paragraph after the
 * code) of 64 KiB. Both are laid out from offset 0, so the two address
 * ranges overlap, which the link is told to allow (--no-check-sections). A
 * 32-byte MZ header without relocations comes first: DOS adds the load
 * segment to the CS and SS it gives, and the start-up code sets DS and ES
 * from SS. The PSP is in a segment of its own, which the start-up code
 * keeps in dosPspSegment.
 *
 * __heap_budget and __stack_budget are given on the command line
 * (--defsym). The link fails when either segment has less than 16 KiB to
 * spare: the code beside its 64 KiB, the data, the heap budget and the
 * stack budget beside theirs. */
ENTRY(_start)

SECTIONS
{
  .header 0 : AT(0) {
    SHORT(0x5a4d)                          /* "MZ" */
    SHORT(__file_size % 512)               /* bytes in the last 512-byte page */
    SHORT((__file_size + 511) / 512)       /* pages */
    SHORT(0)                               /* no relocations */
    SHORT(2)                               /* header paragraphs */
    SHORT(__extra_paragraphs)              /* least memory after the image */
    SHORT(__extra_paragraphs)              /* most: no more than the segments */
    SHORT(__data_paragraph)                /* SS: the data segment */
    SHORT(__stack_top)                     /* SP */
    SHORT(0)                               /* checksum */
    SHORT(_start)                          /* IP */
    SHORT(0)                               /* CS: the image's first paragraph */
    SHORT(0x1c)                            /* relocation table (empty) */
    SHORT(0)                               /* overlay */
    LONG(0)
  }

  .text 0 : AT(0x20) {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  __code_size = SIZEOF(.text);
  __data_paragraph = (__code_size + 15) / 16;

  /* Nothing of the data is at offset 0, which a null pointer holds. */
  .data 0x10 : AT(0x20 + __data_paragraph * 16 + 0x10) {
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
  }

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

__file_size = LOADADDR(.data) + SIZEOF(.data);
/* Paragraphs from the image's end to the data segment's end. */
__extra_paragraphs = __data_paragraph + 0x1000 - (__file_size - 0x20 + 15) / 16;

ASSERT(__code_size + 16384 <= 0x10000,
       "QUILLIX.EXE: the code leaves less than 16 KiB of its 64 KiB segment")
ASSERT(__heap_start + __heap_budget + 16384 <= __stack_bottom,
       "QUILLIX.EXE: the data, the heap budget and the stack budget leave less than 16 KiB of the 64 KiB data segment")
