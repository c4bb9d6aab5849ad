/* The least a program can do to print this report: a static C program that makes the same
 * 18 write() calls with the same bytes, an address of the usual width standing in for the real
 * ones. pointer-demo is measured against it. */
#include <string.h>
#include <unistd.h>

static const char* const report[] = {
    "buffer[0] value 1 location 0x7ffd92b95000\n",
    "move pointer up one integer value 2\n",
    "reset first element to index 0\n",
    "move pointer up one integer value 3\n",
    "reset first element to index 1\n",
    "move pointer up one integer value 4\n",
    "reset first element to index 2\n",
    "move pointer up one integer value 5\n",
    "reset first element to index 3\n",
    "final value of buffer[0] 3\n",
    "all values in array \n",
    "index\t\tvalue\t\tlocation\t\tincrement\n",
    "=====\t\t=====\t\t========\t\t=========\n",
    "0\t\t3\t\t0x7ffd92b95000\n",
    "1\t\t2\t\t0x7ffd92b95004\t\t1 integer \n",
    "2\t\t3\t\t0x7ffd92b95008\t\t1 integer \n",
    "3\t\t4\t\t0x7ffd92b9500c\t\t1 integer \n",
    "4\t\t5\t\t0x7ffd92b95010\t\t1 integer \n",
};

int main(void)
{
    for (size_t line = 0; line < sizeof report / sizeof report[0]; ++line) {
        if (write(STDOUT_FILENO, report[line], strlen(report[line])) < 0) {
            return 1;
        }
    }
    return 0;
}
