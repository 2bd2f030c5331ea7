// Menus of the platform: a tree of items (text, identifier, submenu) that the
// program builds, reads and relabels through handles.
#pragma once
#include <string>

struct MenuPlataforma;
using Menu = MenuPlataforma*;

// Item types.
inline constexpr unsigned MFT_STRING = 0x0000;
inline constexpr unsigned MFT_SEPARATOR = 0x0800;

struct InfoElementMenu {
    unsigned tipus = MFT_STRING;
    unsigned identificador = 0;
    std::string text;
    Menu submenu = nullptr;  // owned by the menu that holds the item
};

Menu CreaMenu();
// Destroys the menu and every submenu it holds; a null menu is ignored.
void DestrueixMenu(Menu menu);

// Appends an item; a submenu given here becomes owned by the menu. 0 or -1.
int AfegeixElementMenu(Menu menu, unsigned tipus, unsigned identificador, const std::string& text,
                       Menu submenu = nullptr);

// Number of items, -1 for a null menu.
int DonaNombreElementsMenu(Menu menu);
// Type, identifier, text and submenu of the item at a position. 0 or -1.
int DonaInfoElementMenu(Menu menu, int posicio, InfoElementMenu& info);
// Replaces the text of the item at a position. 0 or -1.
int CanviaTextElementMenu(Menu menu, int posicio, const std::string& text);
