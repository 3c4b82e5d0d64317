#!/usr/bin/perl
# Checks of our C++ sources that no compiler makes, run by ctest
# (tests/source_checks/CMakeLists.txt):
#
#   check_sources.pl layers ROOT     which folder may include which
#   check_sources.pl connects ROOT   Qt connections are typed and carry a context
#
# Prints each fault as file:line and exits 1 when there is any.
use strict;
use warnings;
use File::Find;

my ($check, $root) = @ARGV;
die "usage: $0 layers|connects ROOT\n" unless $check && $root && -d $root;

# The folders of ours, their code and the folders they must not include from.
# A folder not named here may include anything.
my @layers = (
    # [folder, folders it must not include, or the one prefix it may: "only:"]
    ['stats',       'only:stats/'],
    ['number_text', 'table_text/', 'platform/', 'ui/', 'app/', 'cli/'],
    ['table_text',  'platform/', 'ui/', 'app/', 'cli/'],
    ['platform',    'ui/', 'app/', 'cli/'],
    ['ui/dialogs',  'ui/main/', 'app/', 'cli/'],
    ['ui/main',     'app/', 'cli/'],
    ['ui',          'app/', 'cli/'],
    ['app',         'cli/'],
    ['cli',         'platform/', 'ui/', 'app/'],
    ['web',         'platform/', 'ui/', 'app/'],
);

my @faults;

# The files of ours under the folders given, sorted; the fixtures of this
# check's own tests are left out.
sub sources {
    my @files;
    for my $folder (@_) {
        next unless -d "$root/$folder";
        find({no_chdir => 1, wanted => sub {
            return unless /\.(?:cpp|h)$/;
            return if relative($File::Find::name) =~ m{(?:^|/)source_checks/};
            push @files, $File::Find::name;
        }}, "$root/$folder");
    }
    return sort @files;
}

sub relative {
    my ($path) = @_;
    $path =~ s{^\Q$root\E/?}{};
    return $path;
}

sub read_file {
    my ($path) = @_;
    open my $in, '<', $path or die "$path: $!\n";
    local $/;
    return <$in>;
}

if ($check eq 'layers') {
    for my $file (sources(qw(stats number_text table_text platform ui app cli web))) {
        my $path = relative($file);
        my ($rule) = grep { index($path, "$_->[0]/") == 0 } @layers;
        next unless $rule;
        my ($folder, @forbidden) = @$rule;
        open my $in, '<', $file or die "$file: $!\n";
        while (my $line = <$in>) {
            next unless $line =~ /^\s*#\s*include\s*"([^"]+)"/;
            my $included = $1;
            for my $entry (@forbidden) {
                my ($only) = $entry =~ /^only:(.*)/;
                my $bad = defined $only ? ($included =~ m{/} && index($included, $only) != 0)
                                        : index($included, $entry) == 0;
                if ($bad) {
                    push @faults, "$path:$.: includes \"$included\": $folder/ must not depend on it";
                    last;
                }
            }
        }
    }
} elsif ($check eq 'connects') {
    my $parens = qr/(\((?:[^()]++|(?-1))*+\))/;
    for my $file (sources(qw(stats number_text table_text platform ui app cli tests bench))) {
        my $text = read_file($file);
        # Comments and literals out, newlines kept for the line numbers.
        $text =~ s{//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'}
                  {my $m = $&; my $quoted = $m =~ /^["']/; $m =~ tr/\n//cd; $quoted ? "\"\"$m" : " $m"}gse;
        my $at = sub { relative($file) . ':' . (1 + (substr($text, 0, $_[0]) =~ tr/\n//)) };
        while ($text =~ /\b(SIGNAL|SLOT)\s*\(/g) {
            push @faults, $at->($-[0]) . ": $1(): connections are typed, with member pointers";
        }
        while ($text =~ /\b(connect|singleShot)\s*$parens/g) {
            my ($call, $args, $start) = ($1, $2, $-[0]);
            my @args = top_level_arguments(substr($args, 1, -1));
            # connect(sender, &Class::signal, functor) and
            # singleShot(interval, functor) run the functor with no object
            # whose end would disconnect it.
            my $contextless = $call eq 'connect' ? (@args == 3 && $args[1] =~ /^\s*&/) : @args == 2;
            push @faults, $at->($start) . ": $call() without a context object" if $contextless;
        }
    }
} else {
    die "unknown check $check\n";
}

# The arguments of a call, split at the commas outside any bracket.
sub top_level_arguments {
    my ($text) = @_;
    my (@args, $depth);
    my $current = '';
    $depth = 0;
    for my $char (split //, $text) {
        $depth++ if $char =~ /[(\[{]/;
        $depth-- if $char =~ /[)\]}]/;
        if ($char eq ',' && $depth == 0) {
            push @args, $current;
            $current = '';
        } else {
            $current .= $char;
        }
    }
    push @args, $current if $current =~ /\S/;
    return @args;
}

print "$_\n" for @faults;
if (@faults) {
    print scalar(@faults), " fault(s) found by the $check check\n";
    exit 1;
}
print "$check: no faults\n";
exit 0;
