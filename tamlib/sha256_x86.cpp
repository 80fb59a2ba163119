// SHA-256 blocks with the processor's SHA extensions (x86 SHA-NI), used when
// the processor reports them at run time; tamlib/sha256.cpp keeps the portable
// code as the fallback and the reference. Written here because neither build
// has a crypto library (see tamlib/sha256.h); the sequence follows Intel's
// description of the instructions.
#include "tamlib/sha256_blocks.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

namespace Tamlib::Sha256Blocks {

namespace {

// 32-bit Windows keeps its stack 4-byte aligned; the vectors need 16.
#if defined(__i386__)
#define BRL_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define BRL_ALIGN_STACK
#endif

__attribute__((target("sha,sse4.1,ssse3"))) BRL_ALIGN_STACK void Compress(uint32_t* state, const unsigned char* data,
                                                                            size_t blocks) {
  const __m128i swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The instructions keep the state as ABEF and CDGH.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abef_before = abef, cdgh_before = cdgh;
    __m128i w[4];
    for (int i = 0; i < 16; ++i) {
      __m128i& slot = w[i & 3];
      if (i < 4) {
        slot = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), swap);
      } else {
        const __m128i previous = w[(i + 3) & 3], before = w[(i + 2) & 3];
        slot = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(slot, w[(i + 1) & 3]), _mm_alignr_epi8(previous, before, 4)),
            previous);
      }
      __m128i message = _mm_add_epi32(slot, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * i)));
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      message = _mm_shuffle_epi32(message, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool ProcessorHasSha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool sse = (c & bit_SSSE3) && (c & bit_SSE4_1);
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return sse && (b & bit_SHA);
}

}  // namespace

Function Processor() {
  static const Function found = ProcessorHasSha() ? &Compress : nullptr;
  return found;
}

}  // namespace Tamlib::Sha256Blocks

#else

namespace Tamlib::Sha256Blocks {
Function Processor() { return nullptr; }
}  // namespace Tamlib::Sha256Blocks

#endif
