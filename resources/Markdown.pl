#!/usr/bin/perl
# Converts the Markdown text on standard input to an HTML fragment on standard output.
# Both sides are UTF-8; Discount works on the bytes, so every character passes through as
# it came. Discount (a C library) keeps a note of several megabytes to well under a second.
use strict;
use warnings;
use Text::Markdown::Discount ();

# Fenced code blocks ("```") are part of the Markdown the editor highlights; the library has
# no named constant for the flag.
use constant MKD_FENCEDCODE => 0x02000000;

binmode STDIN, ':raw';
binmode STDOUT, ':raw';

my $markdown = do { local $/; <STDIN> };
exit 0 unless defined $markdown && length $markdown; # an empty note has an empty page body

my $flags = Text::Markdown::Discount::MKD_NOHEADER() | Text::Markdown::Discount::MKD_NOPANTS()
    | MKD_FENCEDCODE;
print Text::Markdown::Discount::markdown($markdown, $flags);
close STDOUT or die "Markdown: cannot write the page: $!\n";
