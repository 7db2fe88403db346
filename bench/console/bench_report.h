/* What both console benchmarks share: the cartridge wait-state and timer
 * registers, the cycle timer (timer 0 counting every cycle, timer 1 its
 * overflows) and the report gba-run reads from EWRAM. Each program includes
 * it once. */
#ifndef ROMWELD_BENCH_CONSOLE_BENCH_REPORT_H
#define ROMWELD_BENCH_CONSOLE_BENCH_REPORT_H

#include <stdint.h>

#define REG_WAITCNT (*(volatile uint16_t*)0x04000204)
#define REG_TM0CNT_L (*(volatile uint16_t*)0x04000100)
#define REG_TM0CNT_H (*(volatile uint16_t*)0x04000102)
#define REG_TM1CNT_L (*(volatile uint16_t*)0x04000104)
#define REG_TM1CNT_H (*(volatile uint16_t*)0x04000106)
#define TIMER_ON 0x0080u
#define TIMER_CASCADE 0x0004u

#define REPORT_MARKER (*(volatile uint32_t*)0x02000000)
#define REPORT_LENGTH (*(volatile uint32_t*)0x02000004)
#define REPORT_TEXT ((volatile char*)0x02000008)
#define REPORT_DONE 0x4E445752u /* "RWDN" */

static uint32_t report_length;

static void put(const char* text) {
    while (*text) REPORT_TEXT[report_length++] = *text++;
}

static void put_decimal(uint32_t value) {
    char digits[10];
    uint32_t n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) REPORT_TEXT[report_length++] = digits[--n];
}

static inline void timer_start(void) {
    REG_TM0CNT_H = 0;
    REG_TM1CNT_H = 0;
    REG_TM0CNT_L = 0;
    REG_TM1CNT_L = 0;
    REG_TM1CNT_H = TIMER_ON | TIMER_CASCADE;
    REG_TM0CNT_H = TIMER_ON;
}

static inline uint32_t timer_stop(void) {
    REG_TM0CNT_H = 0;
    return ((uint32_t)REG_TM1CNT_L << 16) | REG_TM0CNT_L;
}

#endif
