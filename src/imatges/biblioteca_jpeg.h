// libjpeg, loaded at the first JPEG, GIF or BMP file read or written (the GIF
// and BMP codecs run inside the library's objects): a program that touches
// none does not map it at every start, nor bind its symbols. The header's
// types are those of the library the build found, loaded by the name the
// system's loader knows it by (VX_JPEG_SONAME), which changes when they do.
#pragma once
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

// The library's entry points that the suite calls, named without the "jpeg_"
// prefix (jpeg_create_compress and jpeg_create_decompress are macros over
// CreateCompress and CreateDecompress).
#define VX_FUNCIONS_JPEG(X)                                                                                     \
    X(std_error) X(CreateCompress) X(CreateDecompress) X(destroy_compress) X(destroy_decompress)              \
    X(abort_decompress) X(stdio_src) X(stdio_dest) X(read_header) X(has_multiple_scans)                       \
    X(calc_output_dimensions) X(start_decompress) X(read_scanlines) X(finish_decompress) X(set_defaults)      \
    X(set_quality) X(default_colorspace) X(set_colorspace) X(simple_progression) X(start_compress)            \
    X(write_scanlines) X(finish_compress)

struct FuncionsJPEG {
#define VX_DECLARA_FUNCIO_JPEG(nom) decltype(&jpeg_##nom) nom = nullptr;
    VX_FUNCIONS_JPEG(VX_DECLARA_FUNCIO_JPEG)
#undef VX_DECLARA_FUNCIO_JPEG
};

// Loaded once per process (never unloaded); null after message 9926 (with
// the name and the system's reason) when it cannot be. A later call tries no
// more and says nothing. Code that runs on an object the library created
// finds it loaded.
const FuncionsJPEG* BibliotecaJPEG();
