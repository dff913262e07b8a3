-- Circle membership needs the owner's consent for a device linked by code,
-- addresses fold in ASCII only, pairing codes and anonymous writes are
-- rate-limited, and the private helpers answer only the policies that need
-- them. Applied as one transaction: a failure leaves nothing half-done.
begin;

-- ------------------------------------------------------------ addresses --
-- One rule for every address: ASCII letters fold to lower case and nothing
-- else does. lower() would also turn the Kelvin sign into "k" and a dotted
-- capital I into "i", so that a look-alike address matched another person's.

create function private.fold_address(address text) returns text
language sql immutable set search_path = '' as $$
  select translate(address, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')
$$;

-- An address a person can read back and that cannot pass for another one: no
-- controls, zero-width characters or bidirectional marks, embeddings,
-- overrides or isolates, and none of the letters whose upper, lower or folded
-- case is ASCII (sharp s, dotted and dotless i, long s, the Kelvin sign, the
-- Latin ligatures, …).
create or replace function private.clean_address(address text) returns boolean
language sql immutable set search_path = '' as $$
  select address is not null
     and address !~ '[\x01-\x1f\x7f-\x9f\u061c\u180e\u200b-\u200f\u202a-\u202e\u2060-\u2064\u2066-\u2069\ufeff]'
     and address !~ '[\u00df\u0130\u0131\u0149\u017f\u01f0\u1e96-\u1e9a\u1e9e\u212a\ufb00-\ufb06]'
$$;

alter table private.circle_members drop constraint circle_members_email_check;
alter table private.circle_members add constraint circle_members_email_check
  check (email = private.fold_address(email) and private.clean_address(email));

create or replace function private.confirmed_email(uid uuid) returns text
language sql stable security definer set search_path = '' as $$
  select private.fold_address(u.email) from auth.users u
  where u.id = uid and u.email_confirmed_at is not null
$$;

create or replace function private.on_new_user() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if not private.clean_address(new.email) then
    raise exception 'Unable to validate email address: invalid format' using errcode = '22023';
  end if;
  insert into public.profiles (id, display_name, email)
  values (new.id, new.raw_user_meta_data ->> 'display_name', private.fold_address(new.email));
  return new;
end $$;

create or replace function private.on_user_email() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if not private.clean_address(new.email) then
    raise exception 'Unable to validate email address: invalid format' using errcode = '22023';
  end if;
  update public.profiles set email = private.fold_address(new.email) where id = new.id;
  return new;
end $$;

-- ------------------------------------------------- devices linked by code --
-- A device that used a device code waits, unowned, until the owner has seen
-- it and approved; only then do the addresses it names become invitations.

alter table private.pair_claims
  add column device_id uuid references public.devices (id) on delete cascade,
  drop constraint pair_claims_status_check,
  add constraint pair_claims_status_check
    check (status in ('pending', 'approved', 'denied', 'delivered', 'attached'));

-- ---------------------------------------------------------- wrong guesses --
-- A code is found by its first half; a wrong second half counts against that
-- code, which is spent after a handful.

alter table private.pair_codes
  add column wrong_guesses integer not null default 0,
  drop constraint pair_codes_state_check,
  add constraint pair_codes_state_check
    check (state in ('live', 'used', 'replaced', 'revoked', 'spent'));
create index pair_codes_live_prefix on private.pair_codes (left(code, 4)) where state = 'live';

-- ------------------------------------------------------------ rate limits --
-- Fixed windows per kind of request and per caller (an account, or the
-- client's address when nobody is signed in).

create table private.rate_counts (
  bucket text not null,
  subject text not null,
  window_start timestamptz not null,
  hits integer not null,
  primary key (bucket, subject, window_start)
);

-- Counts one request of subject in bucket; true while the window still has
-- room for it. Windows older than a day are forgotten as new ones open.
create function private.take_rate(p_bucket text, p_subject text, p_allowed integer,
                                  p_window_seconds integer, p_at timestamptz default now())
returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  opened timestamptz :=
    to_timestamp(floor(extract(epoch from p_at) / p_window_seconds) * p_window_seconds);
  used integer;
begin
  insert into private.rate_counts as r (bucket, subject, window_start, hits)
  values (p_bucket, p_subject, opened, 1)
  on conflict on constraint rate_counts_pkey do update set hits = r.hits + 1
  returning r.hits into used;
  if used = 1 then
    delete from private.rate_counts r
    where r.bucket = p_bucket and r.window_start < p_at - interval '1 day';
  end if;
  return used <= p_allowed;
end $$;

-- The address a request came from, as the platform's gateway forwards it.
create function private.request_address() returns text
language sql stable set search_path = '' as $$
  select coalesce(
    nullif(btrim(h ->> 'cf-connecting-ip'), ''),
    nullif(btrim(h ->> 'x-real-ip'), ''),
    nullif(btrim(split_part(h ->> 'x-forwarded-for', ',', -1)), ''),
    'unknown')
  from (select coalesce(nullif(current_setting('request.headers', true), ''), '{}')::json h) headers
$$;

-- Thirty requests an hour per account, or per address without one.
create or replace function public.record_cycle_wins(p_platform text, p_wins integer) returns void
language plpgsql security definer set search_path = '' as $$
begin
  if p_platform is null or p_platform not in ('macos', 'linux', 'windows', 'ios', 'android') then
    raise exception 'p_platform must name a known platform.' using errcode = '22023';
  end if;
  if p_wins is null or p_wins < 1 or p_wins > 20 then
    raise exception 'p_wins must be a whole number from 1 to 20.' using errcode = '22023';
  end if;
  if not private.take_rate('cycle_wins',
                           coalesce('user:' || auth.uid()::text,
                                    'address:' || private.request_address()),
                           30, 3600) then
    raise exception 'Too many requests. Try again later.' using errcode = 'PT429';
  end if;
  insert into private.cycle_wins (user_id, platform, wins) values (auth.uid(), p_platform, p_wins);
end $$;

-- ------------------------------------------ helpers only the policies call --
-- The helpers that answer about any account (whose address is whose, who
-- supports whom) are for the definer's own use. The policies call these,
-- which answer only about the signed-in caller.

create function private.caller_email() returns text
language sql stable security definer set search_path = '' as $$
  select private.confirmed_email(auth.uid())
$$;

create function private.caller_supports(owner uuid, stewards_only boolean default false)
returns boolean
language sql stable security definer set search_path = '' as $$
  select private.supports(auth.uid(), owner, stewards_only)
$$;

create function private.caller_shares_circle(other uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select private.shares_circle(auth.uid(), other)
$$;

create function private.caller_reads_device(device uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select private.can_read_device(auth.uid(), device)
$$;

create function private.caller_reads_reports(device uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select private.can_read_reports(auth.uid(), device)
$$;

alter policy "profiles: within the circle" on public.profiles
  using (private.caller_shares_circle(id));
alter policy "devices: own and supported" on public.devices
  using (owner_id = auth.uid() or private.caller_supports(owner_id));
alter policy "messages: own and supported conversations" on public.messages
  using (owner_id = auth.uid() or private.caller_supports(owner_id));
alter policy "messages: post as oneself" on public.messages
  with check (
    author_id = auth.uid()
    and ((owner_id = auth.uid() and author_role = 'owner')
         or (author_role = 'partner' and private.caller_supports(owner_id)))
    and (device_id is null or exists (
      select 1 from public.devices d where d.id = device_id and d.owner_id = messages.owner_id)));
alter policy "events: of readable devices" on public.events
  using (private.caller_reads_device(device_id));
alter policy "site_reports: owner, stewards, members where shared" on public.site_reports
  using (private.caller_reads_reports(device_id));
alter policy "avatars: seen within the circle" on storage.objects
  using (bucket_id = 'avatars' and private.caller_shares_circle(private.folder_owner(name)));

-- The view reads the accounts' addresses itself, as its owner.
create or replace view public.circle_members with (security_barrier) as
select owner_id, email, role, member_id, member_id is null as pending, created_at
from (
  select d.owner_id, cm.email,
         case when bool_or(cm.role = 'steward') then 'steward' else 'member' end as role,
         (select a.user_id from private.circle_acceptances a
          join auth.users u on u.id = a.user_id
          where a.owner_id = d.owner_id and u.email_confirmed_at is not null
            and private.fold_address(u.email) = cm.email
          limit 1) as member_id,
         min(cm.created_at) as created_at
  from private.circle_members cm
  join public.devices d on d.id = cm.device_id
  where d.owner_id is not null and d.disenrolled_at is null
  group by d.owner_id, cm.email
) named
where owner_id = auth.uid()
   or email = private.caller_email()
   or (member_id is not null and private.caller_supports(owner_id));

revoke all on all functions in schema private from public, anon, authenticated;
grant execute on function private.caller_email(), private.caller_supports(uuid, boolean),
  private.caller_shares_circle(uuid), private.caller_reads_device(uuid),
  private.caller_reads_reports(uuid), private.folder_owner(text),
  private.fold_address(text) to anon, authenticated;

commit;
