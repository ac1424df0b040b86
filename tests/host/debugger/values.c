/* A C program for the tests of how C values are shown: arrays, structs,
 * pointers of each kind the 8051 has, chars, a bit, a bit-field and a
 * float. The tests find their lines by the "line:" marks. */
#include <8051.h>

struct point {
    signed char x;
    int y;
};

struct route {
    struct point start;
    struct point *next;
    unsigned char steps[2];
    unsigned char loud : 1;
    unsigned char volume : 3;
};

int results[3];
__xdata struct point corner;
__xdata int slots[2];
__code const char greeting[] = "ding dong";
__idata unsigned char deep[2];

__code const char *tuneName;
const char *message;
__xdata int *slot;
__data int *near;
__idata unsigned char *deeper;
struct point *nearest;
void (*handler)(void);
unsigned char *nothing;
char letter;
char bell;
__bit chimed;
float level;
struct route way;

void ring(void)
{
    chimed = 1;
}

int look(unsigned char times, int base)
{
    struct point here;
    __xdata int *pick = &slots[1];
    here.x = 3;
    here.y = base;
    return here.y * times + *pick; /* line: look */
}

void main(void)
{
    results[0] = 197;
    results[1] = -13;
    corner.x = 1;
    corner.y = 2;
    slots[1] = 300;
    deep[0] = 'z';
    tuneName = greeting;
    message = greeting;
    slot = &slots[1];
    near = &results[0];
    deeper = deep;
    nearest = &way.start;
    handler = ring;
    letter = 'A';
    bell = 7;
    level = 1.5;
    way.start.x = -1;
    way.start.y = 1000;
    way.next = (struct point *)&corner;
    way.steps[0] = 4;
    way.steps[1] = 5;
    way.loud = 1;
    way.volume = 6;
    handler();
    P1 = look(2, nearest->y); /* line: main */
    while (1) {
    }
}
