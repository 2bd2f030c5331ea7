// libpng, loaded at the first PNG file read or written: a program that
// touches none does not map it (nor zlib behind it) at every start, nor bind
// its hundred and forty symbols. The header's types are those of the library
// the build found, loaded by the name the system's loader knows it by
// (VX_PNG_SONAME), which changes when they do.
#pragma once
#include <png.h>

// The library's entry points that the PNG module calls, named without the
// "png_" prefix.
#define VX_FUNCIONS_PNG(X)                                                                                        \
    X(sig_cmp) X(create_read_struct) X(create_write_struct) X(create_info_struct) X(destroy_read_struct)          \
    X(destroy_write_struct) X(set_longjmp_fn) X(init_io) X(set_sig_bytes) X(set_user_limits)                      \
    X(set_chunk_malloc_max) X(set_chunk_cache_max) X(set_keep_unknown_chunks) X(calloc) X(malloc_warn) X(free)    \
    X(read_info) X(get_IHDR) X(get_valid) X(get_rowbytes) X(get_x_pixels_per_meter) X(get_y_pixels_per_meter)     \
    X(set_strip_alpha) X(set_strip_16) X(set_packing) X(set_palette_to_rgb) X(set_expand_gray_1_2_4_to_8)         \
    X(set_gray_to_rgb) X(set_tRNS_to_alpha) X(set_filler) X(set_interlace_handling) X(read_update_info)           \
    X(read_image) X(read_row) X(read_end) X(set_IHDR) X(set_text) X(write_info) X(set_flush) X(write_row)         \
    X(write_end) X(set_read_fn) X(get_io_ptr) X(get_error_ptr)

struct FuncionsPNG {
#define VX_DECLARA_FUNCIO_PNG(nom) decltype(&png_##nom) nom = nullptr;
    VX_FUNCIONS_PNG(VX_DECLARA_FUNCIO_PNG)
#undef VX_DECLARA_FUNCIO_PNG
};

// Loaded once per process (never unloaded); null after message 9924 (with
// the name and the system's reason) when it cannot be. A later call tries no
// more and says nothing.
const FuncionsPNG* BibliotecaPNG();
