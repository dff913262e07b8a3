-- Pairing claims expire with their codes, the address a request came from is
-- only the one the gateway sets, functions made in the private schema are
-- nobody's to call until granted, and the addresses the first migration
-- stored with lower() are matched again. Whatever form of the first
-- migration a project applied, it ends here with the same schema. Applied as
-- one transaction: a failure leaves nothing half-done.
begin;

-- ------------------------------------------- every form of the first one --
-- The first migration gained the releases table and the revocation of its
-- trigger functions while it was being written, and later a transaction
-- around it. Both are carried here so that any form of it ends the same.

create table if not exists private.releases (
  id bigint generated always as identity primary key,
  platform text not null check (platform in ('macos', 'linux')),
  manifest jsonb not null check (jsonb_typeof(manifest) = 'object'),
  published_at timestamptz not null default now()
);

revoke all on function private.on_new_user(), private.on_user_email(),
  private.message_defaults() from public;

-- A function made in the private schema from now on is callable only by
-- those it is granted to. A default given to everyone cannot be taken back
-- for one schema alone (a per-schema revoke only undoes a per-schema grant),
-- so it is taken back for every function this role makes; those in public
-- keep the platform's own per-schema grant to its client roles.
alter default privileges revoke execute on functions from public;

-- --------------------------------------------------------------- claims --
-- A claim lives no longer than the code it used: a claim made with a code
-- that has run out is never shown for approval, nor approved.

alter table private.pair_claims add column expires_at timestamptz;
update private.pair_claims cl
set expires_at = coalesce((select c.expires_at from private.pair_codes c where c.code = cl.code),
                          cl.created_at);
alter table private.pair_claims alter column expires_at set not null;
create index pair_claims_waiting on private.pair_claims (owner_id, created_at)
  where status = 'pending';

-- ---------------------------------------------------- the caller's address --
-- Only the header the platform's gateway sets on every request, replacing
-- whatever the client sent under that name (see supabase/README.md). Any
-- other forwarding header is the client's own to write. Without it there is
-- no address, and no bucket shared with other callers.

create or replace function private.request_address() returns text
language sql stable set search_path = '' as $$
  select nullif(btrim(h ->> 'x-real-ip'), '')
  from (select coalesce(nullif(current_setting('request.headers', true), ''), '{}')::json h) headers
$$;

-- Thirty requests an hour per account, or per address without one; a
-- request with neither is not limited here.
create or replace function public.record_cycle_wins(p_platform text, p_wins integer) returns void
language plpgsql security definer set search_path = '' as $$
declare
  caller text := coalesce('user:' || auth.uid()::text, 'address:' || private.request_address());
begin
  if p_platform is null or p_platform not in ('macos', 'linux', 'windows', 'ios', 'android') then
    raise exception 'p_platform must name a known platform.' using errcode = '22023';
  end if;
  if p_wins is null or p_wins < 1 or p_wins > 20 then
    raise exception 'p_wins must be a whole number from 1 to 20.' using errcode = '22023';
  end if;
  if caller is not null and not private.take_rate('cycle_wins', caller, 30, 3600) then
    raise exception 'Too many requests. Try again later.' using errcode = 'PT429';
  end if;
  insert into private.cycle_wins (user_id, platform, wins) values (auth.uid(), p_platform, p_wins);
end $$;

-- ------------------------------------------------ addresses stored by lower() --
-- Before ASCII folding, a named address was stored with lower(), which also
-- lower-cased letters beyond ASCII: "ZOË@example.org" was kept as
-- "zoë@example.org", which the account "ZOË@example.org" (folding to
-- "zoË@example.org") no longer matches. Such an address is stored again as
-- the folding of the one confirmed account it used to match, when that
-- account's address is clean (nothing in it passes for an ASCII letter) and
-- no account matches the stored form already.

create temporary table refolded on commit drop as
select cm.device_id, cm.email as old_email, min(private.fold_address(u.email)) as new_email
from private.circle_members cm
join auth.users u
  on lower(u.email) = cm.email
 and u.email_confirmed_at is not null
 and private.clean_address(u.email)
 and private.fold_address(u.email) <> cm.email
where cm.email ~ '[^\x01-\x7f]'
  and not exists (select 1 from auth.users m
                  where m.email_confirmed_at is not null
                    and private.fold_address(m.email) = cm.email)
group by cm.device_id, cm.email
having count(distinct private.fold_address(u.email)) = 1;

-- A device that has named the new form too keeps one row, a steward's when
-- either was.
update private.circle_members cm
set role = case when cm.role = 'steward' or old.role = 'steward' then 'steward' else 'member' end,
    created_at = least(cm.created_at, old.created_at)
from refolded r
join private.circle_members old on old.device_id = r.device_id and old.email = r.old_email
where cm.device_id = r.device_id and cm.email = r.new_email;

delete from private.circle_members cm
using refolded r
where cm.device_id = r.device_id and cm.email = r.old_email
  and exists (select 1 from private.circle_members n
              where n.device_id = r.device_id and n.email = r.new_email);

update private.circle_members cm
set email = r.new_email
from refolded r
where cm.device_id = r.device_id and cm.email = r.old_email;

-- Profiles show the address as it folds now.
update public.profiles p
set email = private.fold_address(u.email)
from auth.users u
where u.id = p.id and p.email is distinct from private.fold_address(u.email);

commit;
