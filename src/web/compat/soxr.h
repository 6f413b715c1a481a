// The resampler's interface for the web build, without a resampler: libsoxr is not built for
// wasm32. The page takes the card's output at the card's own rate (the browser resamples it), so
// the machine's 44,100 Hz stream is only available where no resampling is needed (fixed rate, or
// 14 voices); asking for it at another card rate fails with this message.
#pragma once

#include <stddef.h>

typedef const char* soxr_error_t;
typedef struct soxr* soxr_t;
typedef enum { SOXR_INT16_I = 3 } soxr_datatype_t;
#define SOXR_NO_DITHER 8u
#define SOXR_HQ 4
typedef struct {
    soxr_datatype_t itype, otype;
    double scale;
    void* e;
    unsigned long flags;
} soxr_io_spec_t;
typedef struct {
    unsigned recipe;
    unsigned long flags;
} soxr_quality_spec_t;
typedef struct {
    unsigned log2_min_dft_size, log2_large_dft_size, coef_size_kbytes, num_threads;
    void* e;
    unsigned long flags;
} soxr_runtime_spec_t;

static inline soxr_io_spec_t soxr_io_spec(soxr_datatype_t in, soxr_datatype_t out) {
    soxr_io_spec_t io = {in, out, 1.0, NULL, 0};
    return io;
}
static inline soxr_quality_spec_t soxr_quality_spec(unsigned long recipe, unsigned long flags) {
    soxr_quality_spec_t quality = {(unsigned)recipe, flags};
    return quality;
}
static inline soxr_runtime_spec_t soxr_runtime_spec(unsigned threads) {
    soxr_runtime_spec_t runtime = {10, 17, 400, threads, NULL, 0};
    return runtime;
}
static inline soxr_t soxr_create(double, double, unsigned, soxr_error_t* error,
                                 const soxr_io_spec_t*, const soxr_quality_spec_t*,
                                 const soxr_runtime_spec_t*) {
    *error = "not in the web build (the page takes the card's output at its own rate)";
    return NULL;
}
static inline soxr_error_t soxr_process(soxr_t, const void*, size_t, size_t* used, void*, size_t,
                                        size_t* made) {
    *used = 0;
    *made = 0;
    return "not in the web build";
}
static inline void soxr_delete(soxr_t) {}
