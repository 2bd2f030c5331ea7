/*
 * Passes requests for message texts to the functions installed in GanxosCataleg and falls back
 * when a hook is null or no catalogue is open. Lookups then give an empty text or the bare name,
 * while the out-of-memory path shows a fixed text itself. Two atomic counters record the times
 * memory ran out.
 */
#include "plataforma/cataleg.h"

#include <atomic>
#include <cstdarg>
#include <new>

#include "base/cadenes.h"
#include "plataforma/iu.h"

GanxosCatalegT GanxosCataleg;

bool HiHaCatalegObert() { return GanxosCataleg.Obert && GanxosCataleg.Obert(); }

std::string MissatgeCataleg(unsigned numero)
{
    return HiHaCatalegObert() && GanxosCataleg.Missatge ? GanxosCataleg.Missatge(numero) : std::string();
}

std::string FormataMissatgeCataleg(unsigned numero, ...)
{
    const std::string format = MissatgeCataleg(numero);
    if (format.empty())
        return {};
    va_list arguments;
    va_start(arguments, numero);
    std::string resultat = FormataCadenaV(format.c_str(), arguments);
    va_end(arguments);
    return resultat;
}

std::string ResolTextCataleg(const std::string& text)
{
    // Only a text that starts with the prefix counts; without a catalogue "STB#Error" comes back
    // as "Error".
    if (text.rfind("STB#", 0) != 0)
        return text;
    if (!HiHaCatalegObert() || !GanxosCataleg.ResolText)
        return text.substr(4);
    return GanxosCataleg.ResolText(text);
}

namespace {
std::atomic<unsigned> VegadesSenseMemoria{0};
std::atomic<unsigned> MostradesSenseMemoria{0};
}  // namespace

void AnotaSenseMemoria(bool mostrat) noexcept
{
    VegadesSenseMemoria.fetch_add(1, std::memory_order_relaxed);
    if (mostrat)
        MostradesSenseMemoria.fetch_add(1, std::memory_order_relaxed);
}

ComptesSenseMemoria DonaComptesSenseMemoria() noexcept
{
    // The two loads are separate, so a note made between them can show in one count and not in the
    // other.
    return {VegadesSenseMemoria.load(std::memory_order_relaxed), MostradesSenseMemoria.load(std::memory_order_relaxed)};
}

void MostraSenseMemoriaCataleg() noexcept
{
    try {
        if (HiHaCatalegObert() && GanxosCataleg.SenseMemoria) {
            GanxosCataleg.SenseMemoria();  // it notes it
            // Returning here keeps one failure from being counted twice, by the hook and below.
            return;
        }
        AnotaSenseMemoria(true);
        AvisSonor(MB_ICONERROR);
        QuadreMissatge(DonaFinestraActiva(), TEXT_SENSE_MEMORIA, "", MB_OK | MB_ICONERROR);
    } catch (...) {
        // Not even the message could be shown; the caller still gives up.
    }
}
