/*
 * Keeps each menu as a heap-allocated vector of items whose submenus hang from owning pointers, so
 * deleting a root frees its whole tree. Reads and relabels share one position check.
 */
#include "plataforma/menu.h"

#include <memory>
#include <vector>

namespace {
struct ElementMenu {
    unsigned tipus;
    unsigned identificador;
    std::string text;
    std::unique_ptr<MenuPlataforma> submenu;
};
}  // namespace

struct MenuPlataforma {
    std::vector<ElementMenu> elements;
};

Menu CreaMenu() { return new MenuPlataforma; }

void DestrueixMenu(Menu menu) { delete menu; }

int AfegeixElementMenu(Menu menu, unsigned tipus, unsigned identificador, const std::string& text,
                       Menu submenu)
{
    // A menu that held itself would be deleted again during its own destruction. On this -1 the
    // submenu stays the caller's.
    if (menu == nullptr || submenu == menu)
        return -1;
    // From here on, destroying the submenu through its own handle would free it twice.
    menu->elements.push_back({tipus, identificador, text, std::unique_ptr<MenuPlataforma>(submenu)});
    return 0;
}

int DonaNombreElementsMenu(Menu menu)
{
    return menu ? static_cast<int>(menu->elements.size()) : -1;
}

static ElementMenu* DonaElement(Menu menu, int posicio)
{
    if (menu == nullptr || posicio < 0 || static_cast<size_t>(posicio) >= menu->elements.size())
        return nullptr;
    // Points into the vector, so it holds only until an append reallocates it.
    return &menu->elements[static_cast<size_t>(posicio)];
}

int DonaInfoElementMenu(Menu menu, int posicio, InfoElementMenu& info)
{
    const ElementMenu* element = DonaElement(menu, posicio);
    // On failure info keeps its previous contents.
    if (element == nullptr)
        return -1;
    info.tipus = element->tipus;
    info.identificador = element->identificador;
    info.text = element->text;
    info.submenu = element->submenu.get();
    return 0;
}

int CanviaTextElementMenu(Menu menu, int posicio, const std::string& text)
{
    ElementMenu* element = DonaElement(menu, posicio);
    if (element == nullptr)
        return -1;
    element->text = text;
    return 0;
}
