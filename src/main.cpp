// pointer-demo: shows a pointer walking an int array, a reference changing its first element, and
// the elements lying 4 bytes apart in memory.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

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

    // A report that could not be written must not look like success. Checked once, after a flush,
    // so that the check holds however the lines above ended. The stream makes no system call
    // after its first failed write, so errno still holds that write's reason, if it gave one.
    std::cout.flush();
    if (!std::cout) {
        const int writeError = errno;
        std::string diagnostic = "pointer-demo: write error";
        if (writeError != 0) {
            diagnostic += ": ";
            diagnostic += std::strerror(writeError);
        }
        diagnostic += '\n';
        // One write, so that the line cannot interleave with another process's output.
        std::cerr << diagnostic;
        return 1;
    }
    return 0;
}
