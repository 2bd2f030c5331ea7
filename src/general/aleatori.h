// Random numbers: the run time's basic generator with seeds, bounds, ranges
// and texts; the minimal standard generator and L'Ecuyer's combined
// generator, both with a 32-entry shuffle; normal deviates.
// All state is process-wide; not re-entrant.
#pragma once
#include <cstdint>
#include <string>

// Seeds the basic generator with the calendar time in seconds.
void InicialitzaAleatoriRellotge();
// Reseeds the basic generator from the clock, the process, the value and the
// last seed; returns the new seed, which becomes the last one.
uint32_t DonaLlavorAleatoria(uint32_t valor);
// 0 to n - 1; 0 without drawing when n is 0.
uint32_t DonaAleatoriMenorQue(uint32_t n);
// From a to b, both included.
double DonaRealAleatoriEntre(double a, double b);
// n characters of 0-9 and A-Z.
std::string DonaTextAleatori(size_t n);

// Uniform deviates in (0, 1). A seed of 0 or below (re)starts the sequence;
// the seed variable then carries the generator's state.
float DonaUniformeMinimEstandard(int32_t& llavor);
float DonaUniformeCombinat(int32_t& llavor);
// Normal deviates of mean 0 and variance 1, made in pairs from
// DonaUniformeMinimEstandard; a negative seed drops a waiting spare.
float DonaGaussiana(int32_t& llavor);

// Puts every generator back to its state at start-up (tests).
void ReiniciaAleatori();
