#include "screen/message_box.h"

#include "model/model.h"
#include "screen/menu_box.h"

void message_box(const char* title) {
    static const char* const items[1] = {"<C> Continue"};
    menu_box(title, items, EMPTY_VALUES, "c", 1, BOX_CENTRE, BOX_CENTRE, BOX_FRAMED);
}

void file_message(const char* path, const char* what) {
    Text<PATH_CAPACITY + 32> title;
    title.set("[");
    title.append(path);
    title.append("]");
    title.append(what);
    message_box(title);
}
