#include "app/talvern_app.h"

int main(int argc, char **argv) {
    return talvern::_Main(argc, argv);
}
