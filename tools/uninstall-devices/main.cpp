#include <cstdio>
#include <cstdlib>

// Stands in for the device uninstaller that sonoflash launches beside itself with the vendor
// and product ID of the device that leaves for its bootloader. On the simulated PC there are no
// driver entries to remove, so it only reports what it was asked.
int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s VENDOR_ID PRODUCT_ID (decimal)\n", argv[0]);
        return 2;
    }
    std::printf("UninstallDevices_" UNINSTALLER_ARCHITECTURE ": vendor ID %s, product ID %s\n",
                argv[1], argv[2]);
    return EXIT_SUCCESS;
}
