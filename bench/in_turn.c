/* in_turn N A... -- B...: runs command A and command B in turn, N times
 * each, started by posix_spawn (no shell between), and prints the median
 * and the first quartile of each one's wall time in microseconds, then the
 * ratio of the medians:
 *
 *     A 1553 1361 B 1508 1343 1.030
 *
 * In every word of a command, "%d" becomes the number of the run, so that
 * each run can write a new file. A word ">NAME" (with %d) is no argument:
 * the command's standard output goes to NAME, created or cut as a shell's
 * redirection would; otherwise it goes to /dev/null, as standard error
 * always does. A command that does not end with status 0 is reported.
 * Used by bench/run.sh for the small files and the start-up, whose runs
 * last about a millisecond: a shell loop's own cost and spread would be
 * as large as the difference measured. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

enum { kMostWords = 32, kWordRoom = 4096 };

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a;
  const double y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double run_once(char** words, int run) {
  static char text[kMostWords][kWordRoom];
  char* argv[kMostWords + 1];
  char output[kWordRoom] = "/dev/null";
  int count = 0;
  for (int i = 0; words[i] != NULL && count < kMostWords; ++i) {
    if (words[i][0] == '>') {
      snprintf(output, sizeof output, words[i] + 1, run);
      continue;
    }
    snprintf(text[count], sizeof text[count], words[i], run);
    argv[count] = text[count];
    ++count;
  }
  argv[count] = NULL;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const double start = now_us();
  pid_t child;
  if (posix_spawnp(&child, argv[0], &actions, NULL, argv, environ) != 0) {
    perror(argv[0]);
    exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double took = now_us() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fprintf(stderr, "in_turn: %s ended with %d\n", argv[0], status);
  return took;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: in_turn N A... -- B...\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  char** a = argv + 2;
  char** b = a;
  while (*b != NULL && strcmp(*b, "--") != 0) ++b;
  if (*b == NULL || runs < 1) {
    fprintf(stderr, "usage: in_turn N A... -- B...\n");
    return 2;
  }
  *b++ = NULL;
  double* times_a = malloc(sizeof(double) * (size_t)runs);
  double* times_b = malloc(sizeof(double) * (size_t)runs);
  if (times_a == NULL || times_b == NULL) return 1;
  for (int run = 0; run < runs; ++run) {
    times_a[run] = run_once(a, run);
    times_b[run] = run_once(b, run);
  }
  qsort(times_a, (size_t)runs, sizeof(double), by_value);
  qsort(times_b, (size_t)runs, sizeof(double), by_value);
  const double median_a = times_a[runs / 2];
  const double median_b = times_b[runs / 2];
  printf("A %.0f %.0f B %.0f %.0f %.3f\n", median_a, times_a[runs / 4], median_b, times_b[runs / 4],
         median_a / median_b);
  return 0;
}
