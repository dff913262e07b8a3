#include "Admin.h"

int main(int argc, char** argv) {
    return steward::engine::admin::run(argc, argv);
}
