// What the shell-link parts of the installer share: registry keys closed when
// they go, string values, and program paths as commands start with them.
#pragma once
#include <string>

#include "general/cami.h"
#include "plataforma/registre_plataforma.h"

inline constexpr const char* TIPUS_MIME_VXZ = "application/x-vxz";

// A program's path as a command line starts with it.
inline std::string Cometes(const std::string& programa) { return "\"" + programa + "\""; }

// A program in a folder (the name alone for no folder).
inline std::string FitxerDe(const CadenaCami& directori, const char* nom)
{
    std::string cami = nom;
    if (!directori.empty())
        AfegeixAdrecaANom(directori, cami, false);
    return cami;
}

// An open key, closed when it goes.
class Clau {
public:
    Clau() = default;
    Clau(const Clau&) = delete;
    Clau& operator=(const Clau&) = delete;
    ~Clau()
    {
        if (oberta_)
            TancaClauRegistre(clau_);
    }
    bool Obre(ClauRegistre pare, const std::string& subclau)
    {
        oberta_ = ObreClauRegistre(pare, subclau, clau_) == ERROR_SUCCESS;
        return oberta_;
    }
    bool Crea(ClauRegistre pare, const std::string& subclau)
    {
        oberta_ = CreaClauRegistre(pare, subclau, clau_) == ERROR_SUCCESS;
        return oberta_;
    }
    ClauRegistre operator*() const { return clau_; }

private:
    ClauRegistre clau_ = 0;
    bool oberta_ = false;
};

// The text of a string value ("" when missing or of another type).
inline std::string TextValor(ClauRegistre clau, const std::string& nom)
{
    ValorRegistre valor;
    if (LlegeixValorRegistre(clau, nom, valor) != ERROR_SUCCESS ||
        (valor.tipus != REG_SZ && valor.tipus != REG_EXPAND_SZ))
        return {};
    return valor.Text();
}

inline bool EscriuText(ClauRegistre clau, const std::string& nom, const std::string& text)
{
    return EscriuValorRegistre(clau, nom, ValorCadenaRegistre(text)) == ERROR_SUCCESS;
}
