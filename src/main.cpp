#include <cerrno>
#include <cstring>
#include <iostream>

int main()
{
    int buffer[5] = {1, 2, 3, 4, 5};
    int& firstElement = buffer[0];
    int* cursor = &buffer[0];

    std::cout << "buffer[0] value " << buffer[0] << " location " << static_cast<const void*>(cursor)
              << std::endl;

    for (int step = 0; step <= 3; ++step) {
        // The pointer moves before it reads, so the walk shows elements 1 to 4.
        ++cursor;
        std::cout << "move pointer up one integer value " << *cursor << std::endl;
        firstElement = step;
        // Read back through the array, not the reference, to show that they are one object.
        std::cout << "reset first element to index " << buffer[0] << std::endl;
    }

    std::cout << "final value of buffer[0] " << buffer[0] << std::endl;
    std::cout << "all values in array " << std::endl;
    std::cout << "index\t\tvalue\t\tlocation\t\tincrement" << std::endl;
    std::cout << "=====\t\t=====\t\t========\t\t=========" << std::endl;

    int previousIndex = 0;
    int increment = 0;
    for (int index = 0; index <= 4; ++index) {
        std::cout << index << "\t\t" << buffer[index] << "\t\t"
                  << static_cast<const void*>(&buffer[index]);
        if (index > 0) {
            previousIndex = index - 1;
            // Pointer subtraction counts elements, not bytes: always 1 here.
            increment = static_cast<int>(&buffer[index] - &buffer[previousIndex]);
            std::cout << "\t\t" << increment << " integer " << std::endl;
        } else {
            std::cout << std::endl;
        }
    }

    // A report that could not be written must not look like success. After the first failed
    // write the stream makes no further system calls, so errno still holds that write's reason.
    if (!std::cout) {
        const int writeError = errno;
        std::cerr << "pointer-demo: write error: " << std::strerror(writeError) << std::endl;
        return 1;
    }
    return 0;
}
